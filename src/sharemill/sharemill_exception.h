#pragma once
// The folder's exception: every rejection of a design by the folding passes
// and the folding back end is thrown as one (or as one of its subclasses),
// by value. It names the model concerned, when there is one, and carries a
// message; getErrorMessage builds the text shown to the user.

#include <string>

namespace vorsk {
class Model;
}

namespace folder {

class SharemillException {
public:
  // No model.
  explicit SharemillException(std::string message);
  SharemillException(const vorsk::Model& model, std::string message);
  // A model and an empty message.
  explicit SharemillException(const vorsk::Model& model);
  SharemillException(const SharemillException& other);
  SharemillException& operator=(const SharemillException& other);
  virtual ~SharemillException();

  // "Error during ALU Folding of model "<name>"" when a model is set, then
  // ": <message>" when both are set; the message alone without a model;
  // empty when neither is set.
  virtual std::string getErrorMessage() const;

  const vorsk::Model* getModel() const { return m_model; }
  const std::string& getMessage() const { return m_message; }

private:
  const vorsk::Model* m_model;
  std::string m_message;
};

} // namespace folder
