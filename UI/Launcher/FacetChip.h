#pragma once

#include <QWidget>
#include <functional>

// One chip of the facet bar: a rounded label that filters the list when clicked. The press itself does
// nothing (the panel must not start a drag); the release inside the chip runs the callback.
// The chip draws its title itself and can be given a new one, so the bar reuses its chips while the
// user types instead of building widgets for every key.
class FacetChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 20;
    static constexpr int radius = 9;
    static constexpr int padding = 9;
    static constexpr int compactPadding = 6;
    static constexpr int titlePixelSize = 11;

    FacetChip(const QString& title, std::function<void()> onClick, bool active, QWidget* parent = nullptr);

    QString title() const { return title_; }
    bool isActive() const { return isActive_; }
    bool isHovered() const { return isHovered_; }
    void setContent(const QString& title, std::function<void()> onClick, bool active);
    // A narrower face and tighter padding, for a row of chips that would not fit otherwise.
    void setCompact(bool compact);
    void applyStyle();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QFont& titleFont() const;

    QString title_;
    std::function<void()> onClick_;
    bool isActive_;
    bool isHovered_ = false;
    bool compact_ = false;
    QColor fill_;
    QColor text_;
};
