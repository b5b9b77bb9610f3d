// Measures the file index over a synthetic tree. Run through bench/file-index.sh, which also measures
// plocate and find over the same tree; by hand:
//   FileIndexBench generate TREE FILES FOLDERS
//   FileIndexBench measure TREE WORKDIR       (first crawl, size, queries, watcher latency)
//   FileIndexBench first-query TREE WORKDIR WORD   (open an existing index and ask once)
//   FileIndexBench refresh TREE WORKDIR      (open an existing index: snapshot, then the refresh)
//   FileIndexBench contents ROOT WORKDIR WORD…   (index a real folder with its texts; content queries)
//   FileIndexBench names SNAPSHOT WORD…      (map a names snapshot; name scans with their paths, alone)
#include "Percentile.h"

#include "Platform/FileIndex/FileIndex.h"
#include "Platform/FileIndex/LikeMatcher.h"
#include "Platform/FileIndex/NameTable.h"
#include "Platform/FileIndex/NameTableSnapshot.h"
#include "Platform/FileIndex/Predicate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

// File names, file contents and the query words are all drawn from this list, so the queries ask
// for words the tree is made of. Adding, removing or moving an entry changes the generated tree
// even though the seed stays the same.
const std::vector<std::string> words = {
    "rechnung",   "vertrag",   "angebot",       "bericht",     "protokoll",    "notizen",     "entwurf",
    "kalender",   "urlaub",    "steuer",        "miete",       "versicherung", "projekt",     "planung",
    "budget",     "foto",      "bild",          "skizze",      "liste",        "kunde",       "lieferant",
    "auftrag",    "mahnung",   "quittung",      "beleg",       "antrag",       "bescheid",    "zeugnis",
    "lebenslauf", "bewerbung", "praesentation", "tabelle",     "auswertung",   "statistik",   "umsatz",
    "bilanz",     "inventur",  "lager",         "bestellung",  "export",       "import",      "backup",
    "archiv",     "sicherung", "vorlage",       "brief",       "mail",         "nachricht",   "termin",
    "meeting",    "agenda",    "report",        "invoice",     "contract",     "draft",       "summary",
    "review",     "design",    "layout",        "logo",        "icon",         "banner",      "flyer",
    "poster",     "video",     "audio",         "musik",       "song",         "album",       "cover",
    "scan",       "kopie",     "original",      "final",       "alt",          "neu",         "test",
    "demo",       "beispiel",  "muster",        "schema",      "modell",       "daten",       "datenbank",
    "server",     "client",    "config",        "setup",       "install",      "readme",      "changelog",
    "lizenz",     "handbuch",  "anleitung",     "tutorial",    "kurs",         "vortrag",     "seminar",
    "workshop",   "schulung",  "pruefung",      "klausur",     "thesis",       "arbeit",      "kapitel",
    "anhang",     "quelle",    "zitat",         "literatur",   "abstract",     "einleitung",  "fazit",
    "garten",     "haus",      "wohnung",       "auto",        "reise",        "flug",        "hotel",
    "karte",      "route",     "wetter",        "sport",       "fitness",      "rezept",      "kochen",
    "essen",      "einkauf",   "geschenk",      "geburtstag",  "hochzeit",     "familie",     "kinder",
    "schule",     "verein",    "spende",        "konto",       "kredit",       "zinsen",      "rente",
    "gehalt",     "lohn",      "abrechnung",    "reisekosten", "spesen",       "fahrt",       "tanken",
    "werkstatt",  "reparatur", "wartung",       "garantie",    "kaufvertrag",  "mietvertrag", "nebenkosten",
    "strom",      "gas",       "wasser",        "internet",    "telefon",      "handy",       "tablet",
    "laptop",     "drucker",   "monitor",       "tastatur",    "maus",         "kabel",       "netz"};
const std::vector<std::string> extensions = {"pdf", "txt",  "md",  "docx", "odt", "xlsx",
                                             "ods", "pptx", "jpg", "png",  "mp3", "mp4",
                                             "zip", "cpp",  "h",   "json", "csv", "heic"};

// Counts the CPU time of all threads of the process together, so with several threads at work it
// can exceed the time on the clock.
double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double seconds(Steady::time_point from) {
    return std::chrono::duration<double>(Steady::now() - from).count();
}

// The process's resident memory in kilobytes: all of it (VmRSS) or its anonymous part (RssAnon), which
// leaves out pages shared with the page cache such as a mapped snapshot.
long residentKilobytes(const QByteArray& field = "VmRSS:") {
    // A line such as "VmRSS:   12345 kB" loses its label, is trimmed and cut at the first space,
    // which leaves 12345. If the file cannot be read or has no such line, the result is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Replaces a file that already exists. With empty contents it still creates the file, and when the
// file cannot be opened it returns without a message.
void writeFile(const std::string& path, const std::string& contents) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (!contents.empty()) [[maybe_unused]]
        ssize_t n = ::write(fd, contents.data(), contents.size());
    ::close(fd);
}

int generate(const std::string& root, long files, long folders) {
    // The seed is fixed and the choices use the raw generator with a remainder, whose results the
    // C++ standard pins down. The same arguments therefore give the same tree on each run, which
    // keeps figures comparable. An added or moved draw changes everything generated after it.
    std::mt19937 random(12345);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    // Three levels: tops × middles × leaves ≈ folders; the files are spread over the leaves.
    const long tops = 50, middles = 40, leaves = std::max(1L, folders / (tops * middles));
    // The divisions round down and each level holds at least one item. For 1000000 files in 200000
    // folders there are 100 leaves per middle folder and 5 files per leaf. The smallest tree has
    // 2000 leaves with one file each, even if less was asked for.
    const long perLeaf = std::max(1L, files / (tops * middles * leaves));
    long made = 0;
    ::mkdir(root.c_str(), 0755);
    for (long t = 0; t < tops; ++t) {
        // The running number behind the word keeps sibling folders apart when the same word is
        // drawn twice. The three levels use different separators, a dash here, then a space, then
        // an underscore, so the names vary in form.
        const std::string top = root + "/" + pick(words) + "-" + std::to_string(t);
        ::mkdir(top.c_str(), 0755);
        for (long m = 0; m < middles; ++m) {
            const std::string middle = top + "/" + pick(words) + " " + std::to_string(m);
            ::mkdir(middle.c_str(), 0755);
            for (long l = 0; l < leaves; ++l) {
                const std::string leaf = middle + "/" + pick(words) + "_" + std::to_string(l);
                ::mkdir(leaf.c_str(), 0755);
                for (long f = 0; f < perLeaf; ++f) {
                    // Gives names such as "rechnung vertrag 2014.pdf": two words joined by a space
                    // or a dash, in about one case of three a number from 2000 to 2029, then the
                    // extension.
                    std::string name = pick(words);
                    name += random() % 2 ? " " : "-";
                    name += pick(words);
                    if (random() % 3 == 0) {
                        name += ' ';
                        name += std::to_string(2000 + random() % 30);
                    }
                    name += '.';
                    name += pick(extensions);
                    std::string contents;
                    // A few percent are text files with words inside.
                    if (random() % 100 < 3) {
                        // Throws away the name built above, whose random draws have been made all
                        // the same. The text has 80 words with a line break after every twelfth,
                        // so six full lines and a last one of eight words.
                        name = pick(words) + "-notiz-" + std::to_string(f) + ".txt";
                        for (int w = 0; w < 80; ++w)
                            contents += pick(words) + (w % 12 == 11 ? "\n" : " ");
                    }
                    writeFile(leaf + "/" + name, contents);
                    ++made;
                }
            }
        }
        // Progress goes to stderr and rewrites one line after each top folder, so stdout carries
        // only the result.
        std::fprintf(stderr, "\r%ld files", made);
    }
    std::fprintf(stderr, "\n");
    // The folder count covers all three levels without the root: with 100 leaves per middle folder
    // it is 200000 + 2000 + 50 = 202050.
    std::printf("generated %ld files in %ld folders\n", made,
                tops * middles * leaves + tops * middles + tops);
    return 0;
}

struct Figures {
    double median = 0, p95 = 0;
    std::size_t hits = 0;
};

// Expects one time per query and the hits of all queries added up, and returns the hits per query,
// rounded down: 1000 hits in 120 queries give 8. Without any times it returns zeros, which also
// avoids dividing by zero. Callers that do not use the hit count pass 0.
Figures summarize(std::vector<double> ms, std::size_t hits) {
    Figures f;
    if (ms.empty()) return f;
    f.median = percentile(ms, 0.5);
    f.p95 = percentile(ms, 0.95);
    f.hits = hits / ms.size();
    return f;
}

// Takes words of 3 to 8 letters, shuffles them with a fixed seed and keeps at most 40. With the
// same standard library the choice is the same on each run, so the query figures of two runs can
// be compared.
std::vector<std::string> queryWords() {
    std::vector<std::string> chosen;
    for (const std::string& w : words)
        if (w.size() >= 3 && w.size() <= 8) chosen.push_back(w);
    std::mt19937 random(777);
    std::shuffle(chosen.begin(), chosen.end(), random);
    chosen.resize(std::min<std::size_t>(chosen.size(), 40));
    return chosen;
}

// Has to run before FileIndex::open(): it sets the tree to index and moves the cache into the work
// folder, where measure() and contents() later look for Tastlin/index.sqlite.
void setEnvironment(const QString& tree, const QString& work) {
    qputenv("TASTLIN_INDEX_ROOTS", QFile::encodeName(tree));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(work));
}

// Starts from the defaults and switches off progress reports. Only measure() asks for the watcher,
// because its last part waits for new files to be noticed; the other modes work on a tree that
// stays as it is.
FileIndex::Options options(bool watch) {
    FileIndex::Options o = FileIndex::defaultOptions();
    o.watch = watch;
    o.reportProgress = false;
    return o;
}

// The parts build on each other: the crawl and the texts must be done before the queries are
// timed, the latency test needs the index still open with its watcher, and the database size is
// read last, after closing. The tree must be writable, since the latency test creates files in it
// and removes them again.
int measure(const QString& tree, const QString& work) {
    setEnvironment(tree, work);
    // Without this an index from an earlier run would be opened and the crawl would not be a first
    // one. The two side files have to go with the database: SQLite could otherwise find a log that
    // belongs to a file no longer there.
    QFile::remove(work + QStringLiteral("/Tastlin/index.sqlite"));
    QFile::remove(work + QStringLiteral("/Tastlin/index.sqlite-wal"));
    QFile::remove(work + QStringLiteral("/Tastlin/index.sqlite-shm"));
    // Read before the index is opened, so that the differences printed later show what was added
    // since, without the program's own base.
    const long rssBefore = residentKilobytes();
    const long anonBefore = residentKilobytes("RssAnon:");

    const auto crawlStart = Steady::now();
    const double cpuStart = cpuSeconds();
    auto index = FileIndex::open(options(true));
    // Looks every 5 ms, so the crawl time can come out a few milliseconds too long, which hardly
    // counts against a crawl of seconds.
    while (index->isBuilding())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double crawl = seconds(crawlStart);
    const double crawlCpu = cpuSeconds() - cpuStart;
    // Taken when the crawl ends; both the rates and the bytes per entry are worked out from this
    // number.
    const std::size_t entries = index->itemCount();
    // Starts only after the crawl, so this is the time the index still needs to become idle and
    // not the full cost of reading texts, should some of that overlap with the crawl.
    const auto textStart = Steady::now();
    index->waitUntilIdle();
    const double texts = seconds(textStart);
    const long rssAfter = residentKilobytes();
    const long anonAfter = residentKilobytes("RssAnon:");

    std::printf("entries:                 %zu\n", entries);
    std::printf("first crawl:             %.2f s  = %.0f entries/s (names, dates, types; watches %zu)\n",
                crawl, static_cast<double>(entries) / crawl, index->watchCount());
    std::printf("  CPU time of the crawl: %.2f s  = %.0f entries per CPU second\n", crawlCpu,
                static_cast<double>(entries) / crawlCpu);
    std::printf("text extraction after:   %.2f s\n", texts);
    std::printf("resident memory:         +%.1f MB, of it anonymous +%.1f MB (name table %.1f MB)\n",
                static_cast<double>(rssAfter - rssBefore) / 1024.0,
                static_cast<double>(anonAfter - anonBefore) / 1024.0,
                static_cast<double>(index->memoryBytes()) / 1048576.0);

    // Never set to true here: each query runs to its end and is timed in full.
    std::atomic<bool> cancelled{false};
    const std::vector<std::string> chosen = queryWords();
    // The first top folder by name. In a generated tree it is one of 50, so the scoped queries
    // cover about a fiftieth of the files.
    const QString scope =
        QDir(tree).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name).value(0).absoluteFilePath();
    // Asks each word three times, which makes 120 queries for 40 words. The repeats run through
    // the whole list and not word by word, so the same question is not asked twice in a row. The
    // predicate is built after the clock starts and so belongs to the time.
    const auto run = [&](const char* label, auto predicateFor, QStringList scopes) {
        std::vector<double> ms;
        std::size_t hits = 0;
        for (int round = 0; round < 3; ++round)
            for (const std::string& w : chosen) {
                const auto start = Steady::now();
                const auto found = index->query(predicateFor(QString::fromStdString(w)), scopes, cancelled);
                ms.push_back(seconds(start) * 1000.0);
                // A query that returns no result counts as zero matches, but its time stays among
                // the samples.
                hits += found ? static_cast<std::size_t>(found->size()) : 0;
            }
        const Figures f = summarize(ms, hits);
        std::printf("%-24s median %6.2f ms  p95 %6.2f ms  (%zu matches on average, %zu queries)\n", label,
                    f.median, f.p95, f.hits, ms.size());
    };
    // With a star on both sides the word may stand anywhere in the name, so "rechnung" also fits
    // "abrechnung".
    const auto nameOnly = [](const QString& w) {
        return Predicate::nameLike(QLatin1Char('*') + w + QLatin1Char('*'));
    };
    const auto nameAndType = [](const QString& w) {
        return Predicate::andOf({Predicate::nameLike(QLatin1Char('*') + w + QLatin1Char('*')),
                                 Predicate::contentTypeTree(QStringLiteral("public.content"))});
    };
    // The star stands only behind the word, so this asks for texts with a word that begins with
    // it.
    const auto content = [](const QString& w) { return Predicate::contentLike(w + QLatin1Char('*')); };
    run("name:", nameOnly, {});
    run("name + type:", nameAndType, {});
    run("name + type + scope:", nameAndType, {scope});
    run("content prefix:", content, {});

    // From creating a file to finding it, with the watcher running.
    std::vector<double> latency;
    // The first folder inside the scope. In a generated tree this is a middle folder, so the new
    // files appear two levels below the root.
    const QString folder =
        QDir(scope).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name).value(0).absoluteFilePath();
    for (int i = 0; i < 10; ++i) {
        // The process number and the counter make the name new in each pass, so a file left by an
        // earlier run cannot be found in its place.
        const QString name = QStringLiteral("frisch-angelegt-%1-%2.txt").arg(i).arg(::getpid());
        const auto start = Steady::now();
        writeFile(QFile::encodeName(folder + QLatin1Char('/') + name).toStdString(), "x");
        // Asks again and again with a pause of 2 ms, so each latency includes up to one pause and
        // the query itself. A file that is not found is given up after 10 seconds and enters the
        // list as about 10000 ms, where it shows up in the 95th percentile.
        while (seconds(start) < 10) {
            const auto found = index->query(Predicate::nameLike(name), {}, cancelled);
            if (found && !found->isEmpty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        latency.push_back(seconds(start) * 1000.0);
        QFile::remove(folder + QLatin1Char('/') + name);
    }
    const Figures l = summarize(latency, 0);
    std::printf("create → found:          median %.0f ms  p95 %.0f ms\n", l.median, l.p95);

    // Leaves the chosen words in the work folder, one per line, so that the same words can be put
    // to another search tool.
    QFile list(work + QStringLiteral("/words.txt"));
    if (list.open(QIODevice::WriteOnly))
        for (const std::string& w : chosen)
            list.write(QByteArray::fromStdString(w + "\n"));
    // Closes the index before the size is read. SQLite moves what is still in its write-ahead log
    // into the main file when the last connection closes, and only the main file is measured here.
    index.reset();
    const QFileInfo db(work + QStringLiteral("/Tastlin/index.sqlite"));
    std::printf("database:                %.1f MB = %.0f bytes per entry (with contents; split below)\n",
                static_cast<double>(db.size()) / 1048576.0,
                static_cast<double>(db.size()) / static_cast<double>(entries));
    return 0;
}

// Repeats one name query on an existing index, for a profiler.
int repeat(const QString& tree, const QString& work, const QString& word, int times) {
    setEnvironment(tree, work);
    auto index = FileIndex::open(options(false));
    // Waits for the background work first, so that the loop shows the query and nothing beside it.
    index->waitUntilIdle();
    std::atomic<bool> cancelled{false};
    const auto start = Steady::now();
    std::size_t hits = 0;
    for (int i = 0; i < times; ++i)
        hits += static_cast<std::size_t>(
            index->query(Predicate::nameLike(QLatin1Char('*') + word + QLatin1Char('*')), {}, cancelled)
                ->size());
    // An average over the whole loop, which includes building the pattern each time, and not a
    // median as in the other modes.
    std::printf("%.3f ms per query, %zu matches\n", seconds(start) * 1000.0 / times,
                hits / static_cast<std::size_t>(times));
    return 0;
}

// The clock starts before the index is opened, because the figure is what a user of a new process
// waits for. The query follows at once, without waitUntilIdle(), and so meets the index in the
// state that open() leaves it in. If no result comes back, the match count is printed as -1.
int firstQuery(const QString& tree, const QString& work, const QString& word) {
    const auto start = Steady::now();
    setEnvironment(tree, work);
    auto index = FileIndex::open(options(false));
    const double opened = seconds(start) * 1000.0;
    std::atomic<bool> cancelled{false};
    const auto found =
        index->query(Predicate::andOf({Predicate::nameLike(QLatin1Char('*') + word + QLatin1Char('*')),
                                       Predicate::contentTypeTree(QStringLiteral("public.content"))}),
                     {}, cancelled);
    std::printf("first query of a fresh process: %.1f ms including opening (open %.1f ms; %lld matches)\n",
                seconds(start) * 1000.0, opened, found ? static_cast<long long>(found->size()) : -1LL);
    // Needed because _exit() does not flush the C streams: with the output going to a pipe or a
    // file, the line above would be lost.
    std::fflush(stdout);
    // Leave at once: the background refresh of this process is no part of the figure.
    ::_exit(0);
}

// Opening an existing index as a one-shot command line does: the snapshot is mapped, then every folder's
// time is compared with the disk before the index answers.
int refresh(const QString& tree, const QString& work) {
    // Opens the same index seven times in one process. The folder must already hold a finished
    // index, or the first round would time its building.
    setEnvironment(tree, work);
    std::vector<double> total, opening;
    for (int round = 0; round < 7; ++round) {
        const auto start = Steady::now();
        auto index = FileIndex::open(options(false));
        opening.push_back(seconds(start) * 1000.0);
        // Looks every 200 microseconds, much more often than measure() does, because the times
        // here are in milliseconds and a long pause would distort them.
        while (!index->isReady())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        total.push_back(seconds(start) * 1000.0);
        // Comes after the time is taken. It lets the remaining work finish before the index is
        // closed at the end of the round, so that the next round starts from a settled state.
        index->waitUntilIdle();
    }
    // The refresh share printed below is the difference of the two medians, not the median of the
    // differences per round, so it is an estimate.
    const Figures t = summarize(total, 0), o = summarize(opening, 0);
    std::printf("open until ready (nothing changed): median %.1f ms  p95 %.1f ms; of it opening (snapshot) "
                "median %.1f ms, so the refresh itself %.1f ms\n",
                t.median, t.p95, o.median, t.median - o.median);
    return 0;
}

// Indexes a folder of real files (/usr, a source tree) with their texts, read-only, and asks for words in
// the texts. Nothing is written into the folder.
int contents(const QString& root, const QString& work, const QStringList& words) {
    // Unlike measure() this does not delete a database already in the work folder. For a true
    // building time the work folder has to be new; otherwise the figure shows how long an existing
    // index takes to become idle.
    setEnvironment(root, work);
    const auto start = Steady::now();
    auto index = FileIndex::open(options(false));
    index->waitUntilIdle();
    std::printf("entries %zu, built with texts in %.1f s\n", index->itemCount(), seconds(start));
    std::atomic<bool> cancelled{false};
    // These are the words from the command line; the parameter hides the list of the same name at
    // the top.
    for (const QString& word : words) {
        std::vector<double> ms;
        std::size_t hits = 0;
        for (int round = 0; round < 5; ++round) {
            const auto asked = Steady::now();
            const auto found = index->query(Predicate::contentLike(word + QLatin1Char('*')), {}, cancelled);
            ms.push_back(seconds(asked) * 1000.0);
            // Keeps the count of the last round instead of a sum, so the line below prints this
            // number and not the average from summarize(), which would divide it by the five
            // rounds.
            hits = found ? static_cast<std::size_t>(found->size()) : 0;
        }
        const Figures f = summarize(ms, hits);
        std::printf("content query %-12s median %.2f ms  (%zu matches)\n", qPrintable(word), f.median, hits);
    }
    index.reset();
    const QFileInfo db(work + QStringLiteral("/Tastlin/index.sqlite"));
    std::printf("database: %.1f MB\n", static_cast<double>(db.size()) / 1048576.0);
    return 0;
}

// The name table alone, mapped from a snapshot: its size, the process's memory, and each word's scan with
// the paths of every match (what a plain name query costs before its answer becomes strings).
int names(const QString& snapshot, const QStringList& asked) {
    // Both figures are read before the snapshot is loaded. Pages mapped from the file count as
    // resident but not as anonymous, so the two differences show how much the table shares with
    // the page cache and how much is memory of its own.
    const long anonBefore = residentKilobytes("RssAnon:");
    const long rssBefore = residentKilobytes();
    const auto start = Steady::now();
    NameTable table;
    // The path can be any file the user names, so a failed load ends the mode with a message and
    // status 1 before anything is measured.
    if (!NameTableSnapshot::load(table, snapshot)) {
        std::fprintf(stderr, "not a snapshot this build reads: %s\n", qPrintable(snapshot));
        return 1;
    }
    const double opened = seconds(start) * 1000.0;
    // Only live rows are counted. The whole file is divided by them, so anything else the snapshot
    // holds raises the bytes per row.
    const std::size_t rows = table.view().aliveCount();
    std::printf("%zu rows, snapshot %.1f bytes per row, mapped in %.1f ms: resident +%.1f MB, anonymous +%.1f MB\n",
                rows, static_cast<double>(QFileInfo(snapshot).size()) / static_cast<double>(rows), opened,
                static_cast<double>(residentKilobytes() - rssBefore) / 1024.0,
                static_cast<double>(residentKilobytes("RssAnon:") - anonBefore) / 1024.0);
    for (const QString& word : asked) {
        // Built once per word and outside the clock, so preparing the pattern is not part of the
        // scan time.
        const LikeMatcher pattern(QLatin1Char('*') + word + QLatin1Char('*'));
        std::vector<double> ms;
        std::size_t hits = 0;
        for (int round = 0; round < 41; ++round) {
            const auto begun = Steady::now();
            // Taken anew in each round and inside the clock, since a query needs a view as well.
            // The filter on the next line accepts every row, so what remains is matching the names
            // and putting the paths together.
            const NameTable::View view = table.view();
            const PathList paths = view.scanPaths(pattern, [](const NameTable::Row&) { return true; });
            ms.push_back(seconds(begun) * 1000.0);
            hits = static_cast<std::size_t>(paths.size());
        }
        // The hits are passed as 0 because the line below prints the count of the last round
        // directly; it is the same in each round, as the table does not change.
        const Figures f = summarize(ms, 0);
        std::printf("scan with paths %-10s median %7.2f ms  p95 %7.2f ms  (%zu matches)\n", qPrintable(word), f.median,
                    f.p95, hits);
    }
    return 0;
}

} // namespace

// Picks the mode by the second argument. The sizes checked below include the program's name, so
// "generate" needs 5: program, mode, TREE, FILES and FOLDERS. A known mode with too few arguments
// falls through to the usage text, just like an unknown one.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Text that is not a number becomes 0 here, and generate() raises that to its smallest tree of
    // 2000 files.
    if (args.size() >= 5 && args[1] == QLatin1String("generate"))
        return generate(QFile::encodeName(args[2]).toStdString(), args[3].toLong(), args[4].toLong());
    if (args.size() >= 4 && args[1] == QLatin1String("measure")) return measure(args[2], args[3]);
    if (args.size() >= 6 && args[1] == QLatin1String("repeat"))
        return repeat(args[2], args[3], args[4], args[5].toInt());
    if (args.size() >= 4 && args[1] == QLatin1String("refresh")) return refresh(args[2], args[3]);
    // Everything after the work folder is taken as a word. With none given, the index is still
    // built and its size printed, just without queries.
    if (args.size() >= 4 && args[1] == QLatin1String("contents"))
        return contents(args[2], args[3], args.mid(4));
    if (args.size() >= 3 && args[1] == QLatin1String("names")) return names(args[2], args.mid(3));
    if (args.size() >= 5 && args[1] == QLatin1String("first-query"))
        return firstQuery(args[2], args[3], args[4]);
    std::fprintf(
        stderr,
        "usage: %s generate TREE FILES FOLDERS | measure TREE WORKDIR | first-query TREE WORKDIR WORD\n",
        argv[0]);
    // Status 2 stands for a wrong call, which a script can tell from status 1, a snapshot that
    // could not be loaded.
    return 2;
}
