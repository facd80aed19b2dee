#pragma once
// The base of the errors whose message is meant for the user: a template that
// cannot be loaded, a pattern that does not compile, an engine that fails, a
// page that does not come. The window shows message() in a message box and
// batch mode prints it; what() holds the same text in UTF-8.

#include <QString>

#include <stdexcept>

namespace harvexa {

class UserError : public std::runtime_error
{
public:
    explicit UserError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace harvexa
