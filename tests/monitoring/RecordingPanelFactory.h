#pragma once

#include "monitoring/ReminderPanelFactory.h"
#include "platform/Scheduler.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

namespace alignetta::test {

// Panels that only write down what is done to them, in one shared log:
// "reminder#1 show", "prompt#2 collapse", "reminder#1 dismiss". Notch panels
// run their collapse completion 0.24 s later on the given scheduler (at once
// without one).
class RecordingPanelFactory final : public ReminderPanelFactory {
public:
    class Panel final : public OverlayPanel {
    public:
        Panel(RecordingPanelFactory& factory, QString name, Form form) : factory_(factory), name_(std::move(name)), form_(form) {}

        Form form() const override { return form_; }
        void show() override { record(QStringLiteral("show")); }
        void collapse(std::function<void()> completion) override {
            record(QStringLiteral("collapse"));
            if (form_ == Form::popup || !factory_.scheduler_) {
                completion();
                return;
            }
            factory_.scheduler_->schedule(std::chrono::milliseconds(240), std::move(completion));
        }
        void dismiss() override {
            record(QStringLiteral("dismiss"));
            dismissed_ = true;
        }

        const QString& name() const { return name_; }
        bool isDismissed() const { return dismissed_; }

    private:
        void record(const QString& what) { factory_.log.append(name_ + u' ' + what); }

        RecordingPanelFactory& factory_;
        QString name_;
        Form form_;
        bool dismissed_ = false;
    };

    explicit RecordingPanelFactory(std::shared_ptr<Scheduler> scheduler = nullptr) : scheduler_(std::move(scheduler)) {}

    // Whether a `notch` request finds a notched screen.
    bool hasNotchScreen = false;

    QStringList log;
    std::vector<ReminderPanelRequest> reminderRequests;
    std::vector<MiniRecalibrationPanelRequest> promptRequests;
    std::vector<std::shared_ptr<Panel>> panels;

    OverlayPanelPtr makeReminderPanel(const ReminderPanelRequest& request) override {
        reminderRequests.push_back(request);
        return make(QStringLiteral("reminder"), request.style);
    }

    OverlayPanelPtr makeMiniRecalibrationPanel(const MiniRecalibrationPanelRequest& request) override {
        promptRequests.push_back(request);
        return make(QStringLiteral("prompt"), request.style);
    }

    // Runs the dismiss action the latest reminder panel was given, as a
    // click on its card does.
    void clickDismissOnLatestReminder() const { reminderRequests.back().dismiss(); }

private:
    OverlayPanelPtr make(const QString& kind, ReminderPresentationStyle style) {
        const bool notch = style == ReminderPresentationStyle::notch && hasNotchScreen;
        auto panel = std::make_shared<Panel>(*this, kind + u'#' + QString::number(panels.size() + 1),
                                             notch ? OverlayPanel::Form::notch : OverlayPanel::Form::popup);
        panels.push_back(panel);
        return panel;
    }

    std::shared_ptr<Scheduler> scheduler_;
};

}  // namespace alignetta::test
