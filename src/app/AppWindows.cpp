#include "app/AppWindows.h"

#include "appstate/TerminationRequest.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace alignetta {

namespace {

void centreOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

}  // namespace

AppWindow::AppWindow(QWidget* content, Qt::WindowFlags flags) : QWidget(nullptr, flags), content_(content) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The desktop's Quit keys (Ctrl+Q) ask to quit like every other quit
    // request but the popover's own button.
    auto* quit = new QShortcut(QKeySequence::Quit, this);
    connect(quit, &QShortcut::activated, this, [] { termination::request(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content_->setParent(this);
    layout->addWidget(content_);
}

void AppWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted() && onClose_) onClose_();
}

DetailWindow::DetailWindow(QWidget* content)
    : AppWindow(content, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                             Qt::WindowMinMaxButtonsHint) {
    // The pages carry their own heading, so the title only names the app for
    // the window list.
    setWindowTitle(QStringLiteral("Alignetta"));
    setMinimumSize(minimumContentSize);
    resize(contentSize);
    centreOnScreen(this);
}

void DetailWindow::enforceMinimumSize() {
    const bool tooSmall = width() < contentSize.width() || height() < contentSize.height();
    setMinimumSize(minimumContentSize);
    if (tooSmall) resize(contentSize);
}

CalibrationWindow::CalibrationWindow(QWidget* content)
    : AppWindow(content, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setWindowTitle(QString::fromLatin1(title));
    // 480 x 400 at least; a screen that needs more (the capture screen) grows it.
    resize(contentSize.expandedTo(minimumSizeHint()));
    centreOnScreen(this);
}

QWidget* makePlaceholderPage(const QString& text) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(30, 34, 40));
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 160));
    page->setPalette(palette);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(text, page);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

}  // namespace alignetta
