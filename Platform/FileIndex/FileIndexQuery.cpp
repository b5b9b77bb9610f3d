#include "Platform/FileIndex/FileIndexQuery.h"

#include "Platform/FileIndex/ContentTypes.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

namespace {

struct Node {
    Predicate::Kind kind = Predicate::Kind::all;
    std::unique_ptr<LikeMatcher> pattern;
    std::vector<std::uint32_t> ids; // sorted, for text matches
    std::optional<std::uint8_t> bits;
    QString type;
    double time = 0;
    std::vector<Node> children;
};

Node compile(const Predicate& p, const FileIndexQuery::Sources& sources) {
    Node node;
    node.kind = p.kind;
    node.time = p.time;
    switch (p.kind) {
    case Predicate::Kind::all:
        // A conjunction inside a conjunction (the words of a query beside its mode's type) is spliced
        // into it, so that a name clause among them can drive the query rather than every row being
        // evaluated.
        for (const Predicate& child : p.children) {
            Node compiled = compile(child, sources);
            if (compiled.kind == Predicate::Kind::all)
                std::move(compiled.children.begin(), compiled.children.end(),
                          std::back_inserter(node.children));
            else
                node.children.push_back(std::move(compiled));
        }
        break;
    case Predicate::Kind::any:
        for (const Predicate& child : p.children)
            node.children.push_back(compile(child, sources));
        break;
    case Predicate::Kind::nameLike:
        node.pattern = std::make_unique<LikeMatcher>(p.text);
        break;
    case Predicate::Kind::contentLike: {
        const QString expression = FileIndexQuery::textExpression(p.text);
        if (!expression.isEmpty() && sources.matchText) node.ids = sources.matchText(expression);
        std::sort(node.ids.begin(), node.ids.end());
        break;
    }
    case Predicate::Kind::contentTypeTree:
        node.bits = ContentTypes::bitsForTreeIdentifier(p.text);
        break;
    case Predicate::Kind::contentType:
        node.type = p.text;
        break;
    case Predicate::Kind::modifiedFrom:
    case Predicate::Kind::modifiedTo:
        break;
    }
    return node;
}

bool evaluate(const Node& node, const NameTable::Row& row, const NameTable::View& view) {
    switch (node.kind) {
    case Predicate::Kind::all:
        for (const Node& child : node.children)
            if (!evaluate(child, row, view)) return false;
        return true;
    case Predicate::Kind::any:
        for (const Node& child : node.children)
            if (evaluate(child, row, view)) return true;
        return false;
    case Predicate::Kind::nameLike:
        return node.pattern->matchesFolded(view.folded(row));
    case Predicate::Kind::contentLike:
        return std::binary_search(node.ids.begin(), node.ids.end(), row.idValue());
    case Predicate::Kind::contentTypeTree:
        // An unknown identifier matches nothing; public.item (no bits) matches everything.
        return node.bits && (row.tree & *node.bits) == *node.bits;
    case Predicate::Kind::contentType:
        return ContentTypes::hasOwnType(row.tree, node.type);
    case Predicate::Kind::modifiedFrom:
        return row.mtime >= node.time;
    case Predicate::Kind::modifiedTo:
        return row.mtime <= node.time;
    }
    return false;
}

// The clause that can drive the query: a name pattern is scanned, a text match lists its ids; anything
// else means looking at every row.
const Node* driver(const Node& root, Predicate::Kind kind) {
    if (root.kind == kind) return &root;
    if (root.kind != Predicate::Kind::all) return nullptr;
    const Node* chosen = nullptr;
    for (const Node& child : root.children) {
        if (child.kind != kind) continue;
        // Of several name clauses, the one with the longest literal text passes the fewest names on.
        if (!chosen || (kind == Predicate::Kind::nameLike &&
                        child.pattern->requiredText().size() > chosen->pattern->requiredText().size()))
            chosen = &child;
    }
    return chosen;
}

// The predicate without the clause that drove the query, which the driving scan has checked already.
bool evaluateRest(const Node& root, const Node* checked, const NameTable::Row& row,
                  const NameTable::View& view) {
    if (&root == checked) return true;
    if (root.kind != Predicate::Kind::all || !checked) return evaluate(root, row, view);
    for (const Node& child : root.children)
        if (&child != checked && !evaluate(child, row, view)) return false;
    return true;
}

bool startsWithFolder(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.size() > 1 && path[0] == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

} // namespace

QString FileIndexQuery::textExpression(const QString& likePattern) {
    QString text = likePattern;
    bool prefix = false;
    while (text.endsWith(QLatin1Char('*'))) {
        text.chop(1);
        prefix = true;
    }
    // The word index cannot search inside words: a leading star searches from a word's start.
    while (text.startsWith(QLatin1Char('*')))
        text.remove(0, 1);
    // The word index keeps which words a text holds, not where: the text's words must all be there, each
    // one quoted on its own (so typed markup stays a word), the last a prefix when the pattern ends in
    // "*". Words are split where the index's tokenizer splits them: at anything but letters, digits,
    // marks and private-use characters.
    QStringList words;
    QList<uint> word;
    const auto isWordCharacter = [](uint c) {
        switch (QChar::category(c)) {
        case QChar::Other_PrivateUse:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            return true;
        default:
            return QChar::isLetterOrNumber(c);
        }
    };
    const QList<uint> characters = text.toUcs4();
    for (std::size_t i = 0; i <= static_cast<std::size_t>(characters.size()); ++i) {
        if (i < static_cast<std::size_t>(characters.size()) && isWordCharacter(characters[i])) {
            word << characters[i];
        } else if (!word.isEmpty()) {
            words << QString::fromUcs4(reinterpret_cast<const char32_t*>(word.constData()), word.size());
            word.clear();
        }
    }
    if (words.isEmpty()) return {};
    QStringList quoted;
    for (const QString& w : std::as_const(words))
        quoted << QLatin1Char('"') + w + QLatin1Char('"');
    return quoted.join(QStringLiteral(" AND ")) + (prefix ? QStringLiteral("*") : QString());
}

std::optional<PathList> FileIndexQuery::run(const NameTable& table, const Predicate& predicate,
                                            const QStringList& scopes, const Sources& sources,
                                            const std::atomic<bool>& cancelled) {
    const Node root = compile(predicate, sources);
    if (cancelled) return std::nullopt;

    // Scopes: the indexed folders they name, and the roots that lie inside them.
    std::vector<std::uint32_t> scopeIds, rootsInside;
    for (const QString& scope : scopes) {
        const std::string path = QFile::encodeName(QDir::cleanPath(scope)).toStdString();
        for (const auto& [id, rootPath] : sources.roots) {
            if (rootPath == path)
                scopeIds.push_back(id);
            else if (startsWithFolder(rootPath, path)) {
                scopeIds.push_back(id);
                rootsInside.push_back(id);
            } else if (startsWithFolder(path, rootPath) && sources.folderId) {
                if (auto id2 = sources.folderId(path)) scopeIds.push_back(*id2);
            }
        }
    }
    std::sort(scopeIds.begin(), scopeIds.end());
    std::sort(rootsInside.begin(), rootsInside.end());
    const bool scoped = !scopes.isEmpty();
    if (scoped && scopeIds.empty()) return PathList();

    const NameTable::View view = table.view();
    const Node* byName = driver(root, Predicate::Kind::nameLike);
    const auto accept = [&](const NameTable::Row& row) {
        if (!evaluateRest(root, byName, row, view)) return false;
        if (!scoped) return true;
        return std::binary_search(rootsInside.begin(), rootsInside.end(), row.idValue()) ||
               view.isBelow(row, scopeIds);
    };
    if (byName && byName->pattern->isPrefix()) {
        // Names that begin with a text: a look at each name's first bytes, no search inside the names.
        // Found and their paths built in one parallel pass.
        PathList paths = view.prefixPaths(byName->pattern->requiredText(), accept);
        if (cancelled) return std::nullopt;
        return paths;
    }
    if (byName) {
        // Matches are found and their paths built in one parallel pass.
        PathList paths = view.scanPaths(*byName->pattern, accept);
        if (cancelled) return std::nullopt;
        return paths;
    }
    std::vector<std::uint32_t> rows;
    if (const Node* byText = driver(root, Predicate::Kind::contentLike)) {
        for (std::uint32_t id : byText->ids) {
            const NameTable::Row* row = view.rowForId(id);
            if (row && accept(*row)) rows.push_back(static_cast<std::uint32_t>(row - view.rows().data()));
        }
    } else {
        rows = view.filter(accept);
    }
    if (cancelled) return std::nullopt;

    return view.pathList(rows);
}

std::optional<QString> FileIndexQuery::refusal(const Predicate& predicate) {
    switch (predicate.kind) {
    case Predicate::Kind::all:
    case Predicate::Kind::any:
        for (const Predicate& child : predicate.children)
            if (std::optional<QString> why = refusal(child)) return why;
        return std::nullopt;
    case Predicate::Kind::nameLike:
    case Predicate::Kind::contentLike:
        return std::nullopt;
    case Predicate::Kind::contentTypeTree:
    case Predicate::Kind::contentType:
        if (predicate.text.isEmpty()) return QStringLiteral("Inhaltstyp ohne Namen");
        return std::nullopt;
    case Predicate::Kind::modifiedFrom:
    case Predicate::Kind::modifiedTo:
        if (!std::isfinite(predicate.time)) return QStringLiteral("Datum ohne Zahlenwert");
        return std::nullopt;
    }
    return QStringLiteral("Bedingung unbekannter Art ") + QString::number(static_cast<int>(predicate.kind));
}
