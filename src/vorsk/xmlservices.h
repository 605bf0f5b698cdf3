#pragma once
// The design XML file: a whole design (its parameters, models, blocks and
// wires with every name and parameter in the kit's value text form) written
// as one XML document and read back into a design that holds no model yet.
// XMLServices is the only writer and reader of the format.
//
//   vorsk::XMLServices xml;
//   xml.toXML(out, design);
//   xml.fromXML(in, emptyDesign, vorsk::XMLServices::silentErrorFunc);
//   if (in.fail()) ... the file could not be read as a design ...
//
// Reading treats the file as outside input: a document type declaration is
// refused, no external entity or DTD is ever resolved or fetched, elements
// nested deeper than a limit are refused, a document whose values would
// build more than kMaxDocumentElements elements in all is refused, and a
// document that the parser cannot complete is never taken as a good read.

#include <cstdint>
#include <iosfwd>

#include <boost/function.hpp>

namespace vorsk {

class Design;
class XMLServicesImpl;

class XMLServices {
public:
  // The errors that reading reports; the numbers are printed and are part of
  // the interface.
  enum ErrorType {
    NO_DOCUMENT_ELEMENT = 0,        // no root element: nothing is read
    BAD_NAMESPACE = 1,              // the root is in another namespace: nothing is read
    BAD_ROOT_ELEMENT = 2,           // the root is not "os-trel": nothing is read
    BAD_PARAM_NAME = 3,             // a "param" name is not a pure value: the element is skipped
    BAD_PARAM_VALUE = 4,            // a "param" text is not a value: the parameter is not set
    DUPLICATE_PARAM = 5,            // a second parameter of one key: the later value wins
    WIRE_OUTSIDE_BLOCK = 6,         // the element is skipped
    WIRE_NAME_CHANGED = 7,          // read into the wire as the kit named it
    BLOCK_OUTSIDE_MODEL = 8,        // the element is skipped
    BLOCK_NAME_CHANGED = 9,         // read into the block as the kit named it
    MODEL_OUTSIDE_DESIGN = 10,      // the element is skipped
    MODEL_NAME_CHANGED = 11,        // read into the model as the kit named it
    EXTRA_DESIGN = 12,              // a second or nested "design": the element is skipped
    NO_DESIGN = 13,                 // the root holds no "design": nothing is read
    UNSUPPORTED_DESIGN_VERSION = 14,  // no "design" of version "1.2": nothing is read
    UNRESOLVED_PARAM_VALUE = 15,    // a value refers to a node the design lacks
    MALFORMED_DOCUMENT = 16         // the parser could not complete the document or refused
                                    // a construct: nothing is read, the read fails
  };

  // The most tuple elements that reading one document may build, summed
  // over every name, parameter key and value read and every node path
  // resolved, counted as vorsk::TupleValue::kMaxParsedElements counts them
  // for one value (repeats expanded, nested repeats multiplied). Twice the
  // limit of one value: every design the kit writes stays far below it.
  static constexpr std::uint64_t kMaxDocumentElements = std::uint64_t{1} << 23;

  // Called once per error found while reading, with the error and its row
  // and column (-1 where the reader knows no position). The answer true
  // makes the read fail.
  using ErrorFunction = boost::function<bool(ErrorType, std::int32_t, std::int32_t)>;

  // Initialises the XML library (counted: several objects may live at once).
  XMLServices();
  XMLServices(const XMLServices&) = delete;
  XMLServices& operator=(const XMLServices&) = delete;
  // Terminates this object's use of the XML library.
  ~XMLServices();

  // Writes the design as one XML text (UTF-8, no XML declaration) and
  // returns the stream, which is not flushed. A name, key or value that XML
  // cannot carry (control characters other than tab, LF and CR; text that is
  // not UTF-8) is reported as the keyed error "XML_TEXT_NOT_WRITABLE" per
  // text; then nothing is written and the stream's fail flag is set.
  std::ostream& toXML(std::ostream& os, const Design& design) const;

  // Reads one design file from the stream into the design, which must hold
  // no model (parameters it already has stay). Each error goes to the error
  // function; when one was answered true, or the parser could not read the
  // document (also reported as the keyed error "XML_PARSE_ERROR" with the
  // parser's message, line and column), the stream's fail flag is set. What
  // was read stays in the design also when the read fails. A document
  // whose values pass kMaxDocumentElements is refused where it passes it:
  // reported as the keyed error "XML_DOCUMENT_ELEMENTS_OUT_OF_RANGE" and as
  // MALFORMED_DOCUMENT with the line and column of the element being read;
  // then nothing of the file stays in the design and the read fails. An
  // empty error function raises boost::bad_function_call at the first
  // error.
  std::istream& fromXML(std::istream& is, Design& design, const ErrorFunction& errorFunction) const;

  // The elements that the last fromXML of this object counted against
  // kMaxDocumentElements (at most the limit: a refused value builds none).
  std::uint64_t lastElementCount() const;

  // Writes "XMLServices: Parse Error: type=<n> row=<r> col=<c>" as one line
  // to standard error and flushes it; answers true.
  static bool defaultErrorFunc(ErrorType type, std::int32_t row, std::int32_t col);
  // Prints nothing; answers true.
  static bool silentErrorFunc(ErrorType type, std::int32_t row, std::int32_t col);

private:
  XMLServicesImpl* mImpl;
};

} // namespace vorsk
