/*
 * Sends the operand, or an empty text if there is none to use, over the bus and turns a failed
 * send into a message and status 1.
 */
#include "App/Modes/ShowMode.h"

#include "Platform/Session/Bus.h"
#include "Platform/Console.h"

namespace ShowMode {

int run(const std::optional<QString>& operand, const BusConnection& connection) {
    const QString text = operand && !operand->startsWith(QStringLiteral("--")) ? *operand : QString();
    const Bus::Sent sent = Bus::sendShow(text, connection.connection());
    if (!sent.ok) {
        Console::print(sent.message);
        return 1;
    }
    return 0;
}

} // namespace ShowMode
