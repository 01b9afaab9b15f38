/*
 * Builds the plain pieces that the sections lay out: a transparent holder widget, a top-aligned
 * vertical stack without margins, and a row with the title and an optional caption on the left and
 * a control on the right.
 */
#include "views/settings/SettingsRows.h"

#include "views/settings/SettingsSectionHelpers.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace alignetta::settings {

QWidget* makeControlRow(const QString& title, const QString& caption, QWidget* control, int minimumSpacing,
                        QLabel** captionLabel) {
    auto* row = makeBlock();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* text = makeStack(nullptr, 4);
    text->addWidget(new SettingsRowLabel(title));
    // A null caption adds nothing, while an empty but non-null caption still adds an empty helper
    // label. captionLabel is set only in the second case, so a caller can update that caption
    // later.
    if (!caption.isNull()) {
        auto* helper = new HelperHeaderRow(caption);
        text->addWidget(helper);
        if (captionLabel) *captionLabel = helper;
    }
    layout->addLayout(text, 1);
    // The gap is minimumSpacing plus a fixed 32; for example, 8 gives 40. The text block's stretch
    // of 1 pushes the control to the trailing edge.
    layout->addSpacing(16 + minimumSpacing + 16);
    layout->addWidget(control, 0, Qt::AlignTop);
    return row;
}

QWidget* makeBlock() {
    auto* block = new QWidget;
    block->setAttribute(Qt::WA_TranslucentBackground);
    return block;
}

QVBoxLayout* makeStack(QWidget* owner, int spacing) {
    // Without an owner the stack is unparented, so the caller must add it to a layout, which then
    // owns it.
    auto* stack = owner ? new QVBoxLayout(owner) : new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    stack->setAlignment(Qt::AlignTop);
    return stack;
}

}  // namespace alignetta::settings
