#pragma once

#include "Core/Search/Provider.h"

#include <optional>

// Answers arithmetic typed in the general or the calculator mode with one row holding the value; Enter
// copies it. Keeps no state: canHandle and search read only their arguments, so searches may overlap.
class CalculatorProvider final : public Provider {
public:
    QString id() const override { return id_; }
    QString title() const override { return title_; }
    bool canHandle(const QString& text, QueryMode mode) const override;
    void search(const QString& text, QueryMode mode, std::uint64_t token,
                std::shared_ptr<ResultSink> sink) override;

    // True when every character is a digit, ".", ",", an operator, a parenthesis or the plain space.
    static bool isArithmeticOnly(const QString& text);
    // The text the row shows: whole values below 10^15 in plain decimal, others like printf's "%g".
    static std::optional<QString> evaluate(const QString& query);

private:
    const QString id_ = QStringLiteral("calc");
    const QString title_ = QStringLiteral("Rechner");
};
