#pragma once

#include <QList>
#include <QString>

// A file-index query condition as a small tree. It renders the metadata-query text the rest of the
// program shows and checks (formatText), and the file index compiles it to SQL with bound parameters;
// typed words are never spliced into query text.
struct Predicate {
    enum class Kind {
        all,             // AND of children
        any,             // OR of children
        nameLike,        // item name LIKE[cd] text: "*" any run, "?" one character, case and marks ignored
        contentLike,     // text content LIKE[cd] text
        contentTypeTree, // the item's content-type tree contains text (e.g. "public.content")
        contentType,     // the item's own content type equals text (e.g. "com.apple.application-bundle")
        modifiedFrom,    // content modification date >= time (inclusive)
        modifiedTo,      // content modification date <= time (inclusive)
    };

    Kind kind = Kind::all;
    QString text;
    double time = 0; // seconds since 1970 for the date kinds
    QList<Predicate> children;

    static Predicate nameLike(QString pattern) { return {Kind::nameLike, std::move(pattern), 0, {}}; }
    static Predicate contentLike(QString pattern) { return {Kind::contentLike, std::move(pattern), 0, {}}; }
    static Predicate contentTypeTree(QString type) { return {Kind::contentTypeTree, std::move(type), 0, {}}; }
    static Predicate contentType(QString type) { return {Kind::contentType, std::move(type), 0, {}}; }
    static Predicate modifiedFrom(double secondsSince1970) { return {Kind::modifiedFrom, {}, secondsSince1970, {}}; }
    static Predicate modifiedTo(double secondsSince1970) { return {Kind::modifiedTo, {}, secondsSince1970, {}}; }
    // A single clause stands alone; several are joined.
    static Predicate andOf(QList<Predicate> clauses);
    static Predicate orOf(QList<Predicate> clauses);

    // The metadata-query text, e.g. kMDItemFSName LIKE[cd] "*rechnung*" AND kMDItemContentTypeTree ==
    // "public.content". Dates render as CAST(<seconds since 2001>, "NSDate").
    QString formatText() const;

    bool operator==(const Predicate& other) const = default;
};
