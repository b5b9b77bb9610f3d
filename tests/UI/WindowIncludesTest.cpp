// The windows' types include each other in one direction only: a type under UI/ never reaches itself
// through the includes of its header and source. The layers below are kept apart by the build itself
// (each layer's library sees only the folders beneath it); inside one layer only this test keeps a loop out.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace {

using Graph = QMap<QString, QSet<QString>>;

// The types under root/UI (a header and its source are one type, named by its path without the
// extension) and, for each, the types of UI/ its two files include.
Graph includeGraph(const QString& root) {
    static const QRegularExpression include(QStringLiteral(R"(^\s*#include\s+"(UI/[^"]+)\.h")"));
    Graph graph;
    QDirIterator files(root + QStringLiteral("/UI"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(root).relativeFilePath(path);
        const QString type = relative.left(relative.lastIndexOf(QLatin1Char('.')));
        QSet<QString>& edges = graph[type];
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = include.match(line);
            if (match.hasMatch() && match.captured(1) != type) edges.insert(match.captured(1));
        }
    }
    return graph;
}

// The first loop found, as the types along it (the first repeated at the end); empty when there is none.
QStringList firstLoop(const Graph& graph) {
    QMap<QString, int> state; // 1 while on the path, 2 when done
    QStringList path;
    std::function<bool(const QString&)> visit = [&](const QString& type) {
        state[type] = 1;
        path.append(type);
        QStringList next(graph.value(type).cbegin(), graph.value(type).cend());
        next.sort();
        for (const QString& other : next) {
            if (!graph.contains(other)) continue;
            if (state.value(other) == 1) {
                path = path.mid(path.indexOf(other));
                path.append(other);
                return true;
            }
            if (state.value(other) == 0 && visit(other)) return true;
        }
        path.removeLast();
        state[type] = 2;
        return false;
    };
    for (auto it = graph.cbegin(); it != graph.cend(); ++it)
        if (state.value(it.key()) == 0 && visit(it.key())) return path;
    return {};
}

void write(const QString& root, const QString& relative, const QByteArray& text) {
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(WindowIncludes, noTypeReachesItselfThroughItsIncludes) {
    const Graph graph = includeGraph(QStringLiteral(TASTLIN_SOURCE_DIR));
    ASSERT_GT(graph.size(), 20) << "no window sources found under " << TASTLIN_SOURCE_DIR;
    const QStringList loop = firstLoop(graph);
    EXPECT_TRUE(loop.isEmpty()) << "include loop: " << loop.join(QStringLiteral(" -> ")).toStdString();
}

TEST(WindowIncludes, aLoopThroughASourceFileInASubfolderIsFound) {
    QTemporaryDir root;
    write(root.path(), QStringLiteral("UI/Panel.h"), "#pragma once\n");
    write(root.path(), QStringLiteral("UI/Panel.cpp"), "#include \"UI/Panel.h\"\n#include \"UI/List/Cell.h\"\n");
    write(root.path(), QStringLiteral("UI/List/Cell.h"), "#pragma once\n#include \"Core/Text.h\"\n");
    write(root.path(), QStringLiteral("UI/List/Cell.cpp"), "  #include \"UI/Panel.h\"\n");
    write(root.path(), QStringLiteral("UI/Alone.h"), "#include \"UI/List/Cell.h\"\n");
    EXPECT_EQ(firstLoop(includeGraph(root.path())).join(QStringLiteral(" -> ")),
              QStringLiteral("UI/List/Cell -> UI/Panel -> UI/List/Cell"));

    write(root.path(), QStringLiteral("UI/List/Cell.cpp"), "// #include \"UI/Panel.h\" once, no more\n");
    EXPECT_TRUE(firstLoop(includeGraph(root.path())).isEmpty());
}
