#include "ketrel/entity_import.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdio>
#include <memory>
#include <new>
#include <sstream>

#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>

#include "ketrel/voparser.h"
#include "mex.h"

namespace {

using namespace xercesc;

// A text as UTF-16 for the XML library, of any length (names cross whole,
// however long).
class Utf16 {
public:
    explicit Utf16(const std::string& text)
        : utf16_(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "UTF-8") {}
    const XMLCh* get() const { return utf16_.str(); }

private:
    TranscodeFromStr utf16_;
};

void SetAttr(DOMElement* element, const std::string& name, const std::string& value) {
    if (!element) return;
    element->setAttribute(Utf16(name).get(), Utf16(value).get());
}

DOMElement* NewElement(DOMDocument* document, const std::string& name) {
    if (!document) return nullptr;
    return document->createElement(Utf16(name).get());
}

bool InTable(char letter) {
    for (const auto& row : TypeLetterTable())
        if (row.first.size() == 1 && row.first[0] == letter) return true;
    return false;
}

// The VHDL type and the letter of one port.
std::pair<std::string, char> TypeOf(int width, bool bus, const std::string& types, int position, int count) {
    if (width == 1 && bus) return {"STD_LOGIC_VECTOR", 'u'};
    const std::string vhdl = width == 1 ? "STD_LOGIC" : "STD_LOGIC_VECTOR";
    const char fallback = width == 1 ? 'b' : 's';
    if (types != "-" && int(types.size()) == count && InTable(types[size_t(position)]))
        return {vhdl, types[size_t(position)]};
    return {vhdl, fallback};
}

} // namespace

const std::vector<std::pair<std::string, std::string>>& TypeLetterTable() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"u", "Unsigned Integer"}, {"s", "Signed Integer"}, {"b", "Single Bit"}, {"f", "Signed Fractional"}};
    return table;
}

void PrepareEntityImport() { XMLPlatformUtils::Initialize(); }

bool WriteEntityImport(const VoParser* parser, const std::string& path, const std::string& inputTypes,
                       const std::string& outputTypes, std::string& inputLetters, std::string& outputLetters) {
    if (!parser) {
        mexPrintf("Could not find a Verilog netlist parser!!\n");
        return false;
    }
    // Written beside the target and moved over it once complete, so that a
    // failure leaves no part of a file behind (and an earlier file as it was).
    std::string partial;
    bool outOfMemory = false;
    try {
        const std::string module = parser->GetModuleName();
        const std::string fileName = path + "/" + module + "_import.entityimport";
        partial = fileName + ".part";
        XMLPlatformUtils::Initialize();
        DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(Utf16("LS").get());
        if (!impl) throw std::runtime_error("no DOM implementation");
        std::unique_ptr<DOMDocument, void (*)(DOMDocument*)> doc(
            impl->createDocument(nullptr, Utf16("entity").get(), nullptr), [](DOMDocument* d) { d->release(); });
        DOMElement* entity = doc->getDocumentElement();
        SetAttr(entity, "name", module + "_import");

        // Clocks: with two or more clock names the first ports take them in
        // turn (inputs, then outputs); every other port takes the first.
        const int clockCount = parser->GetNumClocks();
        std::vector<std::string> clocks;
        if (clockCount >= 2) {
            std::istringstream in(parser->GetClockNames());
            std::string name;
            while (in >> name) clocks.push_back(name);
        }
        const std::string firstClock = parser->GetFirstClockName();
        size_t counter = 0;
        auto nextClock = [&]() {
            if (clockCount >= 2 && int(clocks.size()) == clockCount && counter < size_t(clockCount))
                return clocks[counter++];
            return firstClock;
        };

        auto addPort = [&](bool input, int i, int count, const std::string& types, std::string& letters) {
            const std::string name = input ? parser->GetInputName(i) : parser->GetOutputName(i);
            const int width = input ? parser->GetInputWidth(i) : parser->GetOutputWidth(i);
            const bool bus = (input ? parser->IsInputBus(i) : parser->IsOutputBus(i)) != 0;
            DOMElement* interface = NewElement(doc.get(), "interface");
            SetAttr(interface, "name", name);
            SetAttr(interface, "bustype", "wire");
            SetAttr(interface, "direction", input ? "end" : "start");
            SetAttr(interface, "clock", nextClock());
            DOMElement* port = NewElement(doc.get(), "port");
            SetAttr(port, "name", name);
            SetAttr(port, "width", std::to_string(width));
            SetAttr(port, "role", "wire");
            SetAttr(port, "direction", input ? "Input" : "Output");
            const auto [vhdl, letter] = TypeOf(width, bus, types, i, count);
            SetAttr(port, "vhdl-type", vhdl);
            if (!letters.empty()) letters += ' ';
            letters += letter;
            interface->appendChild(port);
            entity->appendChild(interface);
        };
        const int inputs = parser->GetNumInputs();
        for (int i = 0; i < inputs; ++i) addPort(true, i, inputs, inputTypes, inputLetters);
        const int outputs = parser->GetNumOutputs();
        for (int i = 0; i < outputs; ++i) addPort(false, i, outputs, outputTypes, outputLetters);

        DOMElement* hdl = NewElement(doc.get(), "hdl");
        DOMElement* native = NewElement(doc.get(), "native");
        SetAttr(native, "hdl-name", module);
        SetAttr(native, "language", "VHDL");
        hdl->appendChild(native);
        entity->appendChild(hdl);

        std::unique_ptr<DOMLSSerializer, void (*)(DOMLSSerializer*)> writer(
            static_cast<DOMImplementationLS*>(impl)->createLSSerializer(),
            [](DOMLSSerializer* w) { w->release(); });
        std::unique_ptr<DOMLSOutput, void (*)(DOMLSOutput*)> output(
            static_cast<DOMImplementationLS*>(impl)->createLSOutput(), [](DOMLSOutput* o) { o->release(); });
        {
            // The file is complete once the target is gone (it flushes and
            // closes the file then).
            LocalFileFormatTarget target(Utf16(partial).get());
            output->setByteStream(&target);
            if (!writer->write(doc.get(), output.get())) throw std::runtime_error("write failed");
        }
        if (std::rename(partial.c_str(), fileName.c_str()) != 0) throw std::runtime_error("rename failed");
        return true;
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const OutOfMemoryException&) {
        outOfMemory = true;
    } catch (...) {
    }
    if (!partial.empty()) std::remove(partial.c_str());
    if (outOfMemory) throw std::bad_alloc();
    mexPrintf("An unexpected exception occurred whilst netlist parsing\n");
    return false;
}
