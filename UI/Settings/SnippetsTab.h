#pragma once

#include "Core/Services/Snippet.h"

#include <QList>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class SnippetRow;

// The snippets page of the settings window: one editable row per snippet, a button that adds one and one
// per row that deletes it. There is no save button: every change stores the whole list at once through
// Snippets::save, so the launcher's snippet mode sees it at its next search. A change that would give a
// second snippet the id (abbreviation, or title without one) of another is marked and not stored: two
// snippets with one id could not both be chosen. Main thread only.
class SnippetsTab : public QWidget {
    Q_OBJECT
public:
    explicit SnippetsTab(QWidget* parent = nullptr);

    // Shows Snippets::all() anew.
    void reload();
    // Stores what the rows show.
    void commit();
    // Appends a snippet titled "Neuer Baustein" (numbered when that title is taken) and stores the list.
    void addSnippet();
    // Deletes the snippet of that row and stores the list; nothing for an index out of range.
    void remove(int index);

    const QList<SnippetRow*>& rows() const { return rows_; }
    QScrollArea* scrollArea() const { return scroll_; }

private:
    void display(const QList<Snippet>& snippets);
    // Stores the list and shows it again when the store gave back another (one merged with the file).
    void store(const QList<Snippet>& snippets, bool rebuild);
    QList<Snippet> storedList() const;

    QVBoxLayout* stack_;
    QScrollArea* scroll_;
    QList<SnippetRow*> rows_;
};
