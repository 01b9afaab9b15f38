/*
 * Provides the styled labels and the grouped-form box that every section uses. The three label
 * classes differ only in font, colour and wrapping, all set through styleLabel. SettingsFormGroup
 * stacks an optional header above a private Box. Its addRow wraps each row in a padded holder
 * inside the box, and the box paints its own background, its rim and the rules between visible
 * holders.
 */
#include "views/settings/SettingsSectionHelpers.h"

#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace alignetta::settings {

namespace {

void styleLabel(QLabel& label, const QFont& font, const QColor& color) {
    // Both WindowText and Text are set, so the colour holds whichever role the style draws with.
    label.setTextFormat(Qt::PlainText);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label.setPalette(palette);
    label.setAttribute(Qt::WA_TranslucentBackground);
}

}  // namespace

MiniSectionHeader::MiniSectionHeader(const QString& text, QWidget* parent) : QLabel(text, parent) {
    styleLabel(*this, kit::font(kit::TextStyle::body), kit::colors::label);
}

HelperHeaderRow::HelperHeaderRow(const QString& text, QWidget* parent) : QLabel(text, parent) {
    QFont font = kit::font(kit::TextStyle::caption);
    font.setItalic(true);
    styleLabel(*this, font, kit::colors::secondaryLabel);
    setWordWrap(true);
}

SettingsRowLabel::SettingsRowLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    styleLabel(*this, kit::font(kit::TextStyle::body), kit::colors::label);
    setWordWrap(true);
}

// The rounded box: white at 0.04 with a white rim at 0.08, rules at 0.08
// between rows.
class SettingsFormGroup::Box : public QWidget {
public:
    explicit Box(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
        layout_->setContentsMargins(0, 0, 0, 0);
        // A spacing of 1 leaves the one-pixel gap in which paintEvent draws each rule.
        layout_->setSpacing(1);
    }

    void addRow(QWidget* row) {
        auto* holder = new QWidget(this);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(kRowHorizontalPadding, kRowVerticalPadding, kRowHorizontalPadding,
                                         kRowVerticalPadding);
        holderLayout->addWidget(row);
        layout_->addWidget(holder);
        // The holders are remembered in order, so paintEvent can find where each rule goes.
        rows_.append(holder);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        kit::fillRoundedRect(painter, frame, kCornerRadius, kit::white(0.04));
        kit::strokeRoundedRect(painter, frame, kCornerRadius, kit::white(0.08), 1);
        // Antialiasing is off for the rules so the 1px lines stay crisp on whole pixels.
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Starts at 1, so there is no rule above the first row, and hidden rows are skipped. Each
        // rule sits at the holder's top minus 1, inside the spacing gap, and is inset by the row
        // padding at both ends.
        for (int i = 1; i < rows_.size(); ++i) {
            if (!rows_[i]->isVisible()) continue;
            const int y = rows_[i]->geometry().top() - 1;
            painter.fillRect(QRect(kRowHorizontalPadding, y, width() - 2 * kRowHorizontalPadding, 1),
                             kit::white(0.08));
        }
    }

private:
    QVBoxLayout* layout_;
    QList<QWidget*> rows_;
};

SettingsFormGroup::SettingsFormGroup(const QString& header, QWidget* parent) : QWidget(parent), box_(new Box(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // An empty header adds no heading widget, and header() then stays null.
    if (!header.isEmpty()) {
        header_ = new MiniSectionHeader(header, this);
        // A 2px leading margin indents the heading slightly from the box edge.
        header_->setContentsMargins(2, 0, 0, 0);
        layout->addWidget(header_);
    }
    layout->addWidget(box_);
}

void SettingsFormGroup::addRow(QWidget* row) { box_->addRow(row); }

QVBoxLayout* makeSectionLayout(QWidget* section) {
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    // The 18px spacing separates the form groups of a section.
    layout->setSpacing(18);
    return layout;
}

}  // namespace alignetta::settings
