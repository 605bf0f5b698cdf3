#pragma once
// The one XML parser set-up that every reader of files in this system uses.
//
// A file read here is outside input and may be hostile, so the parser
//  - refuses any document type declaration: no entity can be declared, so
//    nothing but the five predefined entities and character references is
//    ever expanded, and no external DTD is ever named;
//  - never resolves an external entity, DTD or schema that a document (or a
//    schema) names, and never opens a network connection: the document and
//    the optional schema are read as local files from the paths the caller
//    gives, and schema location hints in documents are ignored;
//  - refuses elements nested deeper than a limit, and a folder named as the
//    document or the schema (before the library opens it);
//  - stops at the first error or fatal error and reports it with its
//    position, as a ParseError. No other exception of the XML library
//    leaves parseFile.
//
// Use:
//   xmlinput::ParseOptions options;
//   options.schemaPath = "/path/to/schema.xsd";  // optional
//   try {
//     std::unique_ptr<xmlinput::Document> document = xmlinput::parseFile(path, options);
//     for (DOMElement* e = document->root()->getFirstElementChild(); ...)
//       ... document->positionOf(e) ...
//   } catch (const xmlinput::ParseError& error) {
//     ... error.stage(), error.position(), error.message() ...
//   }
//
// Thread safety: parseFile may be called from several threads at once; each
// Document belongs to the thread that uses it.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
class DOMNode;
class ErrorHandler;
class InputSource;
XERCES_CPP_NAMESPACE_END

namespace xmlinput {

// A place in a file, counted from 1 as the parser counts; 0, 0 when unknown
// (a file that cannot be opened, for example).
struct Position {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// The deepest element nesting that parseFile accepts unless told otherwise.
constexpr unsigned kDefaultMaxDepth = 1000;

struct ParseOptions {
  // Empty: the document is only checked for being well-formed. Otherwise
  // the document must be valid against this schema (for elements without a
  // namespace), which is read from this local file only.
  std::string schemaPath;
  // Full constraint checking of the schema itself (slower).
  bool fullSchemaChecking = false;
  // Elements nested deeper than this are refused.
  unsigned maxDepth = kDefaultMaxDepth;
  // Told of every warning, error and fatal error before the parse acts on
  // it; not owned. Whether or not it throws, an error or fatal error ends
  // the parse with a ParseError.
  XERCES_CPP_NAMESPACE::ErrorHandler* errorHandler = nullptr;
};

// Why a file could not be read.
class ParseError : public std::runtime_error {
public:
  enum class Stage {
    Schema,   // the schema could not be read or is not a schema
    Document, // the document is not well-formed, not valid or refused
  };

  ParseError(Stage stage, const std::string& message, Position position, bool rootElementStarted = false);

  Stage stage() const { return m_stage; }
  // Whether the document's root element had begun before the parse stopped
  // (a truncated document, say, as against bytes that are not XML at all).
  bool rootElementStarted() const { return m_rootElementStarted; }
  // The parser's text, without the position.
  const std::string& message() const { return m_message; }
  const Position& position() const { return m_position; }

private:
  Stage m_stage;
  std::string m_message;
  Position m_position;
  bool m_rootElementStarted;
};

// A parsed document. It owns the DOM: nodes stay valid while it lives.
class Document {
public:
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  XERCES_CPP_NAMESPACE::DOMDocument* get() const;
  // The root element (a parsed document always has one).
  XERCES_CPP_NAMESPACE::DOMElement* root() const;
  // Where an element's start tag ends in the file. An attribute gives its
  // element's position, any other node the position of the nearest element
  // that holds it; a node of another document gives 0, 0.
  Position positionOf(const XERCES_CPP_NAMESPACE::DOMNode* node) const;

private:
  struct Impl;
  explicit Document(std::unique_ptr<Impl> impl);
  friend std::unique_ptr<Document> parseSource(const XERCES_CPP_NAMESPACE::InputSource& source,
                                               const ParseOptions& options);

  std::unique_ptr<Impl> m_impl;
};

// Initialises the XML library for the process. parseFile calls it; callers
// that use the library's other services before their first parse call it
// first. Safe to call any number of times from any thread; the library is
// never terminated.
void initialize();

// The text in the local code page as the XML library transcodes it, up to
// its terminating zero; a null text gives the empty string.
std::string localText(const XMLCh* text);

// Parses the local file at path under the rules above. Throws ParseError.
std::unique_ptr<Document> parseFile(const std::string& path, const ParseOptions& options = {});

// Parses a document held in memory (read from a stream, say) under the same
// rules; name only identifies it in the parser's messages. Throws ParseError.
std::unique_ptr<Document> parseBuffer(const std::string& bytes, const std::string& name,
                                      const ParseOptions& options = {});

// The common body of both: parses the document that source gives.
std::unique_ptr<Document> parseSource(const XERCES_CPP_NAMESPACE::InputSource& source,
                                      const ParseOptions& options);

} // namespace xmlinput
