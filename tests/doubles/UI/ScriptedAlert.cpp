/*
 * Plays alerts from a queue of answer functions. present() records the request, takes the front
 * answer and runs it while the alert counts as running. stop() and setAccessoryText() have an
 * effect only during that run, so code under test must call them from within the answer or from
 * the event loop it turns.
 */
#include "doubles/UI/ScriptedAlert.h"

#include "Platform/Dispatch.h"

void ScriptedAlert::answer(int code, bool suppressed, std::optional<QString> text) {
    answers_.push_back([code, suppressed, text](const Request& request, ScriptedAlert&) {
        Response response;
        response.code = code;
        response.suppressed = suppressed;
        response.text = text.value_or(request.textField ? request.textField->text : QString());
        return response;
    });
}

void ScriptedAlert::answerWith(Answer answer) { answers_.push_back(std::move(answer)); }

void ScriptedAlert::answerWhenStopped(double seconds, int otherwise) {
    answers_.push_back([seconds, otherwise](const Request& request, ScriptedAlert& alert) {
        Dispatch::pump(seconds, 0.01, [&alert] { return alert.stopCode_.has_value(); });
        Response response;
        response.code = alert.stopCode_.value_or(otherwise);
        if (request.textField) response.text = request.textField->text;
        return response;
    });
}

void ScriptedAlert::setAccessoryText(const QString& text) {
    if (running_ > 0) accessoryTexts_ << text;
}

void ScriptedAlert::stop(int code) {
    if (running_ > 0) stopCode_ = code;
}

Alert::Response ScriptedAlert::present(const Request& request) {
    shown_ << request;
    policies_ << Activation::policy();
    Answer answer;
    if (!answers_.empty()) {
        // Taken off the queue before it runs, so an answer that opens another alert leaves that
        // one the next entry.
        answer = std::move(answers_.front());
        answers_.pop_front();
    } else {
        answer = [](const Request& r, ScriptedAlert&) {
            Response response;
            if (r.textField) response.text = r.textField->text;
            return response;
        };
    }
    // A count, not a flag: when a nested alert returns, the outer one still counts as running.
    ++running_;
    // Cleared first, so the answer sees only a stop code set during its own run.
    stopCode_.reset();
    Response response = answer(request, *this);
    stopCode_.reset();
    --running_;
    return response;
}
