// Every test process runs in a temporary home of its own: HOME and the XDG folders point into a fresh
// mkdtemp folder, removed at the end. Tests therefore never read or write the real user's files.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer; what its own code does through intercepted calls (allocation,
// copying) between threads it synchronises invisibly would be reported as races. Our code stays checked.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
#endif

namespace {

QString makeTemporaryHome() {
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/tastlin-test-XXXXXX";
    char* made = ::mkdtemp(pattern.data());
    if (!made) std::abort();
    const QString root = QFile::decodeName(made);
    const QString home = root + QStringLiteral("/home");
    const auto set = [](const char* name, const QString& path, bool create = true) {
        if (create) QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    };
    set("HOME", home);
    set("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    set("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    set("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    set("XDG_STATE_HOME", home + QStringLiteral("/.local/state"));
    set("XDG_DATA_DIRS", root + QStringLiteral("/usr/share"));
    set("XDG_CONFIG_DIRS", root + QStringLiteral("/etc/xdg"));
    set("XDG_RUNTIME_DIR", root + QStringLiteral("/run"));
    ::chmod(QFile::encodeName(root + QStringLiteral("/run")).constData(), 0700);
    return root;
}

} // namespace

int main(int argc, char** argv) {
    const QString root = makeTemporaryHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    QDir(root).removeRecursively();
    return result;
}
