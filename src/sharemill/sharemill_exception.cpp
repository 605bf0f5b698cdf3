/*
 * Builds the text of a rejection from an optional model and an optional message. The model is held
 * by pointer, which copies share, and its name is read only when the text is requested, so the
 * model must still exist then.
 */
#include "sharemill/sharemill_exception.h"

#include <sstream>
#include <utility>

#include "vorsk/design.h"

namespace folder {

SharemillException::SharemillException(std::string message) : m_model(nullptr), m_message(std::move(message)) {}

SharemillException::SharemillException(const vorsk::Model& model, std::string message)
    : m_model(&model), m_message(std::move(message)) {}

SharemillException::SharemillException(const vorsk::Model& model) : m_model(&model) {}

SharemillException::SharemillException(const SharemillException& other) = default;
SharemillException& SharemillException::operator=(const SharemillException& other) = default;
SharemillException::~SharemillException() = default;

std::string SharemillException::getErrorMessage() const {
  std::string prefix;
  if (m_model != nullptr) {
    // The name as the kit prints a value: bare identifiers, quoted texts,
    // tuples in their text form.
    std::ostringstream name;
    name << m_model->getName();
    prefix = "Error during ALU Folding of model \"" + name.str() + "\"";
  }
  // The separator appears only when both parts exist: model top with message "bad port" ends in
  // "top": bad port.
  if (m_message.empty()) return prefix;
  if (prefix.empty()) return m_message;
  return prefix + ": " + m_message;
}

} // namespace folder
