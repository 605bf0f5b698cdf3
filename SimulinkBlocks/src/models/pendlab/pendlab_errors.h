#pragma once
// The errors of the lab block library: user-level failures (a missing cable,
// a design that does not answer as a HIL design, a block set-up that does not
// fit the hardware) are thrown as HILException, derived from
// PendricUserException, by value.

#include <exception>
#include <string>
#include <utility>

#define PENDLAB_VISIBLE __attribute__((visibility("default")))

class PENDLAB_VISIBLE PendricUserException : public std::exception {};

struct PENDLAB_VISIBLE HILException : public PendricUserException {
  explicit HILException(std::string text) : message(std::move(text)) {}
  const char* what() const noexcept override { return message.c_str(); }

  std::string message;
};
