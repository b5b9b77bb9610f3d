#pragma once

#include "Core/Clipboard/Snippet.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// One editable snippet of the snippets tab: abbreviation, title, content and a button that deletes it
// (never a Tab stop; Strg+Umschalt+Entf in one of the row's fields does the same).
// It remembers the state last stored, which differs from the fields while the abbreviation (or, without
// one, the title) is one another snippet already uses: such a change is marked, and not stored, until it
// is unique again. It reports the user's edits and the delete button through its signals; the tab wires
// them. Main thread only.
class SnippetRow : public QWidget {
    Q_OBJECT
public:
    SnippetRow(const Snippet& snippet, int index);

    QLineEdit* abbreviation() const { return abbreviation_; }
    QLineEdit* title() const { return title_; }
    QPlainTextEdit* content() const { return content_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    int index() const { return index_; }

    // What the fields show now.
    Snippet current() const;
    // What is stored for this row.
    const Snippet& stored() const { return stored_; }
    void setStored(const Snippet& snippet) { stored_ = snippet; }

    // Marks the row as sharing the id with another snippet, or lifts the mark.
    void markDuplicate(const std::optional<QString>& id);
    bool isMarked() const;
    QString markText() const;

protected:
    // Takes the selection away from a field that gets the keyboard back without Tab (see the source).
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The user changed a field (text set by the program does not count).
    void edited();
    // The delete button or its chord asks for this row to go.
    void removeRequested(int index);

private:
    QLineEdit* abbreviation_;
    QLineEdit* title_;
    QPlainTextEdit* content_;
    QPushButton* deleteButton_;
    QLabel* mark_;
    int index_;
    Snippet stored_;
};
