#pragma once

#include "Core/Clipboard/Snippet.h"

#include <QList>
#include <QWidget>
#include <memory>

class Alert;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SnippetRow;

// The snippets page of the settings window: one editable row per snippet, a button that adds one and one
// per row that deletes it. There is no save button: every change stores the whole list at once through
// Snippets::save, so the launcher's snippet mode sees it at its next search. A change that would give a
// second snippet the id (abbreviation, or title without one) of another is marked and not stored: two
// snippets with one id could not both be chosen. An abbreviation field that holds nothing but blanks keeps
// the stored abbreviation (a blank typed over a selected abbreviation would otherwise lose it at once),
// and a delete button asks first when its snippet holds text. Main thread only.
class SnippetsTab : public QWidget {
    Q_OBJECT
public:
    // The alert asks before a snippet with text is deleted (the standard one when none is given).
    explicit SnippetsTab(std::shared_ptr<Alert> alert = {}, QWidget* parent = nullptr);

    // Shows Snippets::all() anew.
    void reload();
    // Stores what the rows show.
    void commit();
    // Appends a snippet titled "Neuer Baustein" (numbered when that title is taken) and stores the list.
    void addSnippet();
    // Deletes the snippet of that row and stores the list; nothing for an index out of range.
    void remove(int index);
    // A row's delete button: asks first when the snippet holds text, deletes it when the user agrees, and
    // leaves the keyboard in the row that takes its place (the add button when none is left).
    void removeAsked(int index);

    const QList<SnippetRow*>& rows() const { return rows_; }
    QScrollArea* scrollArea() const { return scroll_; }

private:
    void display(const QList<Snippet>& snippets);
    // Stores the list and shows it again when the store gave back another (one merged with the file).
    void store(const QList<Snippet>& snippets, bool rebuild);
    QList<Snippet> storedList() const;

    std::shared_ptr<Alert> alert_;
    QPushButton* addButton_ = nullptr;
    QVBoxLayout* stack_;
    QScrollArea* scroll_;
    QList<SnippetRow*> rows_;
};
