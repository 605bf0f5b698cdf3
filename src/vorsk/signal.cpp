// Generator signals, joint ownership of their connections, and the
// function-generation options.

#include "vorsk/signal.h"

#include <algorithm>
#include <iostream>
#include <unordered_map>
#include <utility>

#include "vorsk/generator_types.h"
#include "vorsk/wire.h"

namespace SignalManager {

// Never destroyed, like the connection counts below: a process that ends
// while signals are registered (an internal error ends it with exit) keeps
// them reachable, and a signal freed during static destruction still finds
// the list.
std::vector<vorsk::Signal*>& createdSignals = *new std::vector<vorsk::Signal*>();

} // namespace SignalManager

namespace vorsk {

namespace {

// Number of signals holding each connection object.
std::unordered_map<GenericConnection*, std::size_t>& connectionOwners() {
  static auto* owners = new std::unordered_map<GenericConnection*, std::size_t>();
  return *owners;
}

// A design-kit wire belongs to its block: signals on it hold no share and
// never delete it (nor look at it once it is gone).
void holdConnection(GenericConnection* connection) {
  if (connection && !dynamic_cast<Wire*>(connection)) ++connectionOwners()[connection];
}

void releaseConnection(GenericConnection* connection) {
  if (!connection) return;
  auto& owners = connectionOwners();
  auto it = owners.find(connection);
  if (it == owners.end()) return;
  if (--it->second == 0) {
    owners.erase(it);
    delete connection;
  }
}

} // namespace

void holdConnectionShare(GenericConnection* connection) { holdConnection(connection); }

void releaseConnectionShare(GenericConnection* connection) { releaseConnection(connection); }

std::size_t connectionShareCount(const GenericConnection* connection) {
  const auto& owners = connectionOwners();
  auto it = owners.find(const_cast<GenericConnection*>(connection));
  return it == owners.end() ? 0 : it->second;
}

Signal::Signal(GenericModel* model, GenericConnection* connection, Type* type, std::string name,
               std::string basename)
    : mConnection(connection), mModel(model), mType(type), mName(std::move(name)), mBasename(std::move(basename)) {
  const int width = type ? type->width() : 0;
  if (width < 1)
    std::cout << "Error in Signal constructor; Trying to create signal " << mName << " from component " << mBasename
              << " having signal width " << width << std::endl;
  holdConnection(mConnection);
  registerSignal();
}

Signal::Signal(Signal* other)
    : mConnection(other->mConnection), mModel(other->mModel), mType(other->mType), mName(other->mName),
      mBasename(other->mBasename) {
  holdConnection(mConnection);
  registerSignal();
}

Signal::Signal(const Signal& other)
    : mConnection(other.mConnection), mModel(other.mModel), mType(other.mType), mName(other.mName),
      mBasename(other.mBasename) {
  holdConnection(mConnection);
}

Signal& Signal::operator=(const Signal& other) {
  if (this != &other) {
    holdConnection(other.mConnection);
    releaseConnection(mConnection);
    mConnection = other.mConnection;
    mModel = other.mModel;
    mType = other.mType;
    mName = other.mName;
    mBasename = other.mBasename;
  }
  return *this;
}

Signal::~Signal() {
  if (mRegistered) {
    auto& list = SignalManager::createdSignals;
    auto it = std::find(list.rbegin(), list.rend(), this);
    if (it != list.rend()) list.erase(std::next(it).base());
  }
  releaseConnection(mConnection);
}

void Signal::registerSignal() {
  SignalManager::createdSignals.push_back(this);
  mRegistered = true;
}

FixedPoint* Signal::fxp() const { return dynamic_cast<FixedPoint*>(mType); }

FloatingPoint* Signal::fp() const { return dynamic_cast<FloatingPoint*>(mType); }

bool Signal::isFPL() const { return dynamic_cast<FPLib*>(mType) != nullptr; }

bool FunctionGenerationOptions::isOptionValid(FunctionGenerationOptionKey key) const {
  return getOption(key) != nullptr;
}

FunctionGenerationOption* FunctionGenerationOptions::getOption(FunctionGenerationOptionKey key) const {
  for (FunctionGenerationOption* option : mOptions)
    if (option && option->getKey() == key) return option;
  return nullptr;
}

} // namespace vorsk

namespace SignalManager {

void clearCreatedSignals() {
  std::vector<vorsk::Signal*> signals;
  signals.swap(createdSignals);
  // The list is empty while the signals go, so their destructors have
  // nothing to remove from it.
  for (vorsk::Signal* signal : signals) delete signal;
}

} // namespace SignalManager
