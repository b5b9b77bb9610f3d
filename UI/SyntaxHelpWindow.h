#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// The guide "Anleitung": what can be typed into the launcher, and where the commands are explained.
// Built once with its content; closing only hides it, so the owner shows the same window again.
// The arrows, Bild auf/ab, Pos1 and Ende scroll it; Escape closes it; its button asks for the settings window ("Tastlin.openSettings") and closes it.
// Main thread only.
class SyntaxHelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit SyntaxHelpWindow(QWidget* parent = nullptr);

    void openSettings();
    void closeMe();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void heading(const QString& text);
    void body(const QString& text);
    void entry(const QString& example, const QString& meaning);
    void spacer();

    QVBoxLayout* stack_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    bool placed_ = false;
};
