#pragma once

#include "views/settings/MagicLinkAuthOverlayModel.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace alignetta::settings {

class CapsuleTextButton;
class DigitCodeInput;
class PlainTextButton;
class OverlayCloseButton;
class WideStepButton;

// The e-mail code sign-in overlay: a backdrop of black at 0.45 over the whole
// page and a centred card, 368 wide, that leads through the address, code
// and signed-in steps (MagicLinkAuthOverlayModel holds the rules). A click on
// the backdrop, the close button or "Done" closes it by clearing the
// environment's overlay flag; the page then deletes it. Escape closes it
// too. While shown it keeps the keyboard focus: the address field takes it
// on the e-mail step, and Tab cycles through the card's controls only.
class MagicLinkAuthOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 368;
    static constexpr int kCardPadding = 21;
    static constexpr qreal kCardRadius = 18;

    // The overlay starts its one-second ticks on the main loop and follows the
    // environment at once (appear).
    MagicLinkAuthOverlay(AccountEnvironment& environment, QString& draftEmail, QWidget* parent = nullptr);
    // Tests hand in a manual clock and scheduler.
    MagicLinkAuthOverlay(AccountEnvironment& environment, QString& draftEmail, std::shared_ptr<Clock> clock,
                         std::shared_ptr<Scheduler> scheduler, QWidget* parent = nullptr);

    MagicLinkAuthOverlayModel& model() { return *model_; }
    QWidget* card() const { return card_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildStep();
    void refresh();
    void placeCard();
    void takeFocus();
    // The controls Tab visits, in the focus chain's order.
    QList<QWidget*> tabChain() const;
    QLabel* addCaption(QVBoxLayout* layout, const QFont& font, const QColor& color);

    std::unique_ptr<MagicLinkAuthOverlayModel> model_;
    QWidget* card_;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* step_ = nullptr;
    std::optional<MagicLinkAuthOverlayModel::Step> builtStep_;

    // The parts of the step shown; null when another step is shown.
    QLineEdit* emailField_ = nullptr;
    QLabel* configurationLine_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QLabel* attemptsLine_ = nullptr;
    QLabel* accountLine_ = nullptr;
    DigitCodeInput* codeInput_ = nullptr;
    WideStepButton* continueButton_ = nullptr;
    WideStepButton* signInButton_ = nullptr;
    CapsuleTextButton* resendButton_ = nullptr;
};

}  // namespace alignetta::settings
