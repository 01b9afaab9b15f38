#pragma once

#include <QObject>

class QSocketNotifier;

namespace alignetta {

// SIGTERM, SIGINT and SIGHUP arrive as a Qt signal on the main thread: the handler
// only writes the signal number into a socket pair that the event loop
// watches (the only safe thing a handler may do).
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the socket pair or the handlers could not be set up.
    bool isInstalled() const { return notifier_ != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace alignetta
