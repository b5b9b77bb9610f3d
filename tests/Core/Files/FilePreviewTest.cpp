// What the preview reads from real files in the test's home: pictures with their size checked before
// decoding, only the head of a large text, folder listings, PDFs through pdftoppm, and the card.
#include "Core/Files/FilePreview.h"

#include "Platform/Storage/AppPaths.h"
#include "support/ScopedTimeZone.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Kind = FilePreview::Content::Kind;

QString home() {
    return AppPaths::home();
}

// Default limits leave the path of pdftoppm empty, so the results do not depend on what is
// installed. Tests take this as a base and change the one limit they are about.
FilePreview::Limits plain() {
    return FilePreview::Limits{}; // no pdftoppm
}

TEST(FilePreview, picturesAreDecodedUnlessTheirSizeIsTooLarge) {
    const QString small = TestSupport::writeFile(home() + "/Bilder/klein.png", TestSupport::pngOf(40, 30));
    const FilePreview::Content picture = FilePreview::load(small, plain());
    EXPECT_EQ(picture.kind, Kind::image);
    EXPECT_EQ(picture.image.size(), QSize(40, 30));
    EXPECT_EQ(picture.name, "klein.png");
    EXPECT_FALSE(picture.kindLabel.isEmpty());

    // 1000 × 1000 pixels need about 4 MB decoded: refused by a limit of 1 MB, shown as a card.
    const QString large = TestSupport::writeFile(home() + "/Bilder/gross.png", TestSupport::pngOf(1000, 1000));
    FilePreview::Limits limits = plain();
    limits.imageMegabytes = 1;
    const FilePreview::Content refused = FilePreview::load(large, limits);
    EXPECT_EQ(refused.kind, Kind::card);
    EXPECT_TRUE(refused.image.isNull());
    EXPECT_EQ(refused.note, "Zu groß für die Vorschau");
    EXPECT_FALSE(refused.size.isEmpty());

    // A file that only claims to be a picture.
    const QString broken = TestSupport::writeFile(home() + "/Bilder/kaputt.png", "\x89PNG\r\n\x1a\nkaputt");
    // The signature is that of a PNG, but no image data follows. Decoding fails, and the preview
    // falls back to a card instead of an empty picture.
    EXPECT_EQ(FilePreview::load(broken, plain()).kind, Kind::card);
}

TEST(FilePreview, textIsShownAsItStandsAndOnlyItsHeadIsRead) {
    const QString markup = TestSupport::writeFile(home() + "/notiz.txt", "<b>fett?</b>\n<script>x</script>\n");
    const FilePreview::Content text = FilePreview::load(markup, plain());
    EXPECT_EQ(text.kind, Kind::text);
    EXPECT_EQ(text.text, "<b>fett?</b>\n<script>x</script>\n");
    EXPECT_FALSE(text.truncated);

    const QString log = home() + "/gross.log";
    {
        // The inner block closes the file before the preview reads it, so nothing is still waiting
        // in the write buffer.
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray line = QByteArray("Zeile mit etwas Text darin, immer wieder\n").repeated(1000);
        // Each round writes 41 × 1000 bytes until 50 MiB are reached: 1279 rounds, 52439000 bytes.
        // Counted in decimal megabytes that is the 52,4 MB expected below.
        while (file.size() < qint64(50) << 20)
            file.write(line);
    }
    const FilePreview::Content head = FilePreview::load(log, plain());
    EXPECT_EQ(head.kind, Kind::text);
    // The text is plain ASCII, so 64 KiB of bytes are as many characters.
    EXPECT_EQ(head.text.size(), 64 * 1024);
    EXPECT_TRUE(head.truncated);
    EXPECT_EQ(head.size, "52,4 MB");
    QFile::remove(log);

    // A cut inside a character drops the partial character instead of showing garbage.
    FilePreview::Limits limits = plain();
    // Each ä takes two bytes in UTF-8. Five bytes hold two whole letters and half of the third,
    // which is dropped.
    limits.textBytes = 5;
    const QString umlauts = TestSupport::writeFile(home() + "/umlaute", "ääää");
    const FilePreview::Content cut = FilePreview::load(umlauts, limits);
    EXPECT_EQ(cut.kind, Kind::text);
    EXPECT_EQ(cut.text, "ää");
    EXPECT_TRUE(cut.truncated);
}

TEST(FilePreview, foldersListFoldersFirstInNaturalOrder) {
    const QString folder = home() + "/Liste";
    QDir().mkpath(folder + "/unter");
    for (const char* name : {"c10", "B.txt", "a.txt", "c9"})
        TestSupport::writeFile(folder + "/" + name, "x");
    const FilePreview::Content listing = FilePreview::load(folder, plain());
    EXPECT_EQ(listing.kind, Kind::folder);
    // The folder leads and is marked with a slash. After it, case is ignored, so a.txt stands
    // before B.txt, and digits count as numbers, so c9 stands before c10; by character codes both
    // pairs would be reversed.
    EXPECT_EQ(listing.entries, (QStringList{"unter/", "a.txt", "B.txt", "c9", "c10"}));
    EXPECT_EQ(listing.entryCount, 5);
    EXPECT_EQ(listing.kindLabel, "Ordner");
    EXPECT_EQ(listing.size, "5 Objekte");
    EXPECT_FALSE(listing.truncated);

    FilePreview::Limits limits = plain();
    limits.folderEntries = 2;
    const FilePreview::Content cut = FilePreview::load(folder, limits);
    EXPECT_EQ(cut.entries, (QStringList{"unter/", "a.txt"}));
    // The limit shortens the list, not the count: two names are given, but the total stays at 5.
    EXPECT_EQ(cut.entryCount, 5);
    EXPECT_TRUE(cut.truncated);
}

TEST(FilePreview, everythingElseGetsACard) {
    // The card shows local time; with the zone fixed, the expected 16:00 holds on any machine.
    const ScopedTimeZone zone;
    // The length is given because the text would otherwise end at the zero byte and the file would
    // hold only an a.
    const QString binary = TestSupport::writeFile(home() + "/daten.bin", QByteArray("a\0b", 3));
    TestSupport::setModificationTime(binary, 1781100000); // 2026-06-10 16:00 in Berlin
    const FilePreview::Content card = FilePreview::load(binary, plain());
    EXPECT_EQ(card.kind, Kind::card);
    EXPECT_EQ(card.name, "daten.bin");
    EXPECT_EQ(card.size, "3 Byte");
    EXPECT_EQ(card.modified, "10.06.2026, 16:00");
    EXPECT_FALSE(card.kindLabel.isEmpty());
    // The note gives the reason when something could not be shown. An ordinary file without a
    // preview has none.
    EXPECT_TRUE(card.note.isEmpty());

    EXPECT_EQ(FilePreview::load(home() + "/weg.txt", plain()).note, "Nicht mehr vorhanden");

    // An application shows its own name and icon, not the text of its entry.
    const QString app = TestSupport::writeFile(
        home() + "/.local/share/applications/org.example.Zeichner.desktop",
        "[Desktop Entry]\nType=Application\nName=Painter\nName[de]=Zeichner\nIcon=org.example.Zeichner\nExec=true\n");
    const FilePreview::Content application = FilePreview::load(app, plain());
    EXPECT_EQ(application.kind, Kind::card);
    // The entry has two names, and the one for German wins over the plain Painter.
    EXPECT_EQ(application.name, "Zeichner");
    EXPECT_EQ(application.kindLabel, "Programm");
    EXPECT_EQ(application.iconName, "org.example.Zeichner");

    // A FIFO would block a reader forever: it gets a card at once.
    const QString fifo = home() + "/rohr";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO for reading waits for a writer, and none comes here. The kind of file has to
    // be checked before it is opened; otherwise this test would hang instead of failing.
    const FilePreview::Content pipe = FilePreview::load(fifo, plain());
    EXPECT_EQ(pipe.kind, Kind::card);
    EXPECT_EQ(pipe.note, "Nicht lesbar");
    QFile::remove(fifo);
}

// A one-page PDF with a filled square, small enough to write by hand.
QByteArray tinyPDF() {
    // Sets the fill colour to blue and fills a square from 10 to 90 in both directions. On a page
    // of 100 by 100 the centre lies well inside it, which the pixel check further down relies on.
    const QByteArray stream = "0 0 1 rg 10 10 80 80 re f";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // Objects are numbered by their place in the list, starting at 1, and refer to each other by
    // these numbers, so their order must not change. The offset is noted before the object is
    // appended; the first is 9, the length of the header line.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Five entries: the free one with number 0 and the four objects. A further object would have
    // to raise this 5 and the /Size in the trailer.
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes long, as readers compute its position; hence the padding
    // to ten digits and the space before the line break. The first object gives 0000000009 00000
    // n.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

TEST(FilePreview, aPDFShowsItsFirstPageWhenPdftoppmIsInstalled) {
    const QString pdf = TestSupport::writeFile(home() + "/Dokumente/seite.pdf", tinyPDF());
    // Without the program a PDF still gets a card, which is checked before the skip so that it is
    // tested everywhere.
    EXPECT_EQ(FilePreview::load(pdf, plain()).kind, Kind::card);

    const FilePreview::Limits limits = FilePreview::Limits::standard();
    if (limits.pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm is not installed";
    const FilePreview::Content page = FilePreview::load(pdf, limits);
    ASSERT_EQ(page.kind, Kind::image);
    EXPECT_FALSE(page.image.isNull());
    // A blank page would also be a valid image; the blue centre shows that the contents were
    // really drawn.
    EXPECT_EQ(page.image.pixelColor(page.image.width() / 2, page.image.height() / 2), QColor(Qt::blue));
    // The rendered page was only a passing file in the private temp folder.
    EXPECT_TRUE(QDir(AppPaths::tempFolder()).entryList({"preview-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

} // namespace
