#pragma once

#include "Platform/Desktop/Activation.h"
#include "UI/Alert.h"

#include <QList>
#include <deque>
#include <functional>

// An Alert for tests: shows nothing, records every request and answers from a script. Without a scripted
// answer it answers as Return would: the first button, box unticked, the field's text unchanged.
// Main thread only, like the real one.
class ScriptedAlert : public Alert {
public:
    using Answer = std::function<Response(const Request&, ScriptedAlert&)>;

    // The next alert answers with this button code (1000 for the first button), box state and text.
    void answer(int code, bool suppressed = false, std::optional<QString> text = std::nullopt);
    // The next alert answers through the function, which may turn the event loop (see waitForStop).
    void answerWith(Answer answer);
    // The next alert stays open, turning the event loop, until stop() is called or `seconds` pass; it then
    // answers with the stop code, or with `otherwise` when nothing stopped it.
    void answerWhenStopped(double seconds = 30.0, int otherwise = firstButton);

    // Every request shown so far, in order, and the activation policy while each was shown.
    const QList<Request>& shown() const { return shown_; }
    const QList<Activation::Policy>& policiesWhileShown() const { return policies_; }
    const Request& last() const { return shown_.last(); }
    // The live lines set while alerts ran, in order.
    const QStringList& accessoryTexts() const { return accessoryTexts_; }
    int pendingAnswers() const { return static_cast<int>(answers_.size()); }

    void setAccessoryText(const QString& text) override;
    void stop(int code) override;
    bool isRunning() const override { return running_ > 0; }

protected:
    Response present(const Request& request) override;

private:
    std::deque<Answer> answers_;
    QList<Request> shown_;
    QList<Activation::Policy> policies_;
    QStringList accessoryTexts_;
    int running_ = 0;
    std::optional<int> stopCode_;
};
