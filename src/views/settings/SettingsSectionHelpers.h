#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace alignetta::settings {

// The heading of a group of controls: the text in the body font.
class MiniSectionHeader : public QLabel {
    Q_OBJECT
public:
    explicit MiniSectionHeader(const QString& text, QWidget* parent = nullptr);
};

// A helper line under a control or a heading: caption font, italic,
// secondary colour, wrapped.
class HelperHeaderRow : public QLabel {
    Q_OBJECT
public:
    explicit HelperHeaderRow(const QString& text, QWidget* parent = nullptr);
};

// A line of text in the body font and primary colour (the label of a row).
class SettingsRowLabel : public QLabel {
    Q_OBJECT
public:
    explicit SettingsRowLabel(const QString& text, QWidget* parent = nullptr);
};

// One group of a grouped form: an optional heading above a rounded box whose
// rows are parted by thin rules.
class SettingsFormGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 8;
    static constexpr int kRowHorizontalPadding = 12;
    static constexpr int kRowVerticalPadding = 10;

    // Without a header when `header` is empty.
    explicit SettingsFormGroup(const QString& header = QString(), QWidget* parent = nullptr);

    // Adds a row at the bottom of the box; the box owns it.
    void addRow(QWidget* row);
    MiniSectionHeader* header() const { return header_; }

private:
    class Box;
    MiniSectionHeader* header_ = nullptr;
    Box* box_;
};

// A vertical stack of form groups, 18 apart: the body of a section.
QVBoxLayout* makeSectionLayout(QWidget* section);

// A section of the Settings page. The page builds one each time its tab is
// chosen (after the page has loaded its draft), calls `appear` once right
// after, and `draftReplaced` whenever the draft was replaced from the
// settings service (restore defaults, reset all data) so that its controls
// show the new values.
class SettingsSectionView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void appear() {}
    virtual void draftReplaced() {}
};

}  // namespace alignetta::settings
