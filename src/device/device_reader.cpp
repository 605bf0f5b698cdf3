// The reader of the device description: turns the "definitions" elements into
// the factory's DSP block definitions store and one family element into a
// device's data. Values are converted strictly (device_xml.h, device_private.h);
// a failed conversion leaves the reader as a DescriptionValueError (a
// boost::bad_lexical_cast) that names the element, and leaves nothing
// half-read behind: no cached device, no partly read DSP block definition.

#include "device/device_reader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/util/XMLString.hpp>

#include "device/device.h"
#include "device/device_private.h"
#include "device/device_restriction.h"
#include "device/device_xml.h"
#include "util/feature_map.h"
#include "util/message_interface.h"

namespace device {

namespace {

using xercesc::DOMElement;

// Every tag test in this reader compares this string exactly, so element names are case-sensitive.
std::string TagName(const DOMElement* element) {
  return GetString(element->getTagName());
}

// DOM text content joins the text of all descendants, so text inside nested elements is included.
std::string TextOf(DOMElement* element) {
  return GetString(element->getTextContent());
}

// The element children of an element, in document order.
std::vector<DOMElement*> ChildElements(const DOMElement* element) {
  // The list is a snapshot of plain pointers. The nodes still belong to their document and must
  // not be deleted here.
  std::vector<DOMElement*> children;
  // Stepping by element siblings passes over the whitespace, text and comments between tags, so
  // callers never need to check node types.
  for (DOMElement* child = element->getFirstElementChild(); child != nullptr;
       child = child->getNextElementSibling())
    children.push_back(child);
  return children;
}

// The attribute's text converted strictly; kind names the form for the
// error. An empty or absent value is converted too, and so fails.
template <class Result>
Result ConvertAttribute(DOMElement* element, const char* name, const char* kind,
                        Result (*convert)(const std::string&)) {
  const std::string text = GetAttribute(element, name);
  // The conversion goes in as a lambda so that it runs under ConvertValueOf, which has the
  // element, attribute and kind at hand for the error.
  return ConvertValueOf(element, name, text, kind, [&] { return convert(text); });
}

// Optional numeric attributes: the default when the attribute is empty or
// absent, otherwise the strict conversion of its text.
int IntAttribute(DOMElement* element, const char* name, int defaultValue) {
  return GetAttribute(element, name).empty() ? defaultValue
                                             : ConvertAttribute(element, name, "integer", TextToInt);
}

// The default is returned as it stands, without conversion. Text that is present but malformed
// fails and does not fall back to it.
unsigned UnsignedAttribute(DOMElement* element, const char* name, unsigned defaultValue) {
  return GetAttribute(element, name).empty()
             ? defaultValue
             : ConvertAttribute(element, name, "unsigned integer", TextToUnsigned);
}

double DoubleAttribute(DOMElement* element, const char* name, double defaultValue) {
  return GetAttribute(element, name).empty() ? defaultValue
                                             : ConvertAttribute(element, name, "real", TextToDouble);
}

// There is no default to fall back on, so leaving the attribute out is an error here.
unsigned RequiredUnsignedAttribute(DOMElement* element, const char* name) {
  return ConvertAttribute(element, name, "unsigned integer", TextToUnsigned);
}

// A memory size: the restrictions of GetMemorySize for an empty text, another
// letter or a size beyond 32 bits, the conversion failure for the rest.
unsigned MemorySizeAttribute(DOMElement* element, const char* name) {
  return ConvertAttribute(element, name, "memory size", GetMemorySize);
}

// One shape of a "dimensions" element added to the memory type's last group.
void AddDimensionsFromXML(MemoryType& type, DOMElement* dimensions) {
  // The caller must have opened a mix group first, because the shape joins whichever group is
  // last.
  const unsigned width = RequiredUnsignedAttribute(dimensions, "width");
  const unsigned depth = MemorySizeAttribute(dimensions, "depth");
  // Depth goes first, the reverse of the order in which the two are read. Both are unsigned, so
  // swapping them would still compile.
  type.AddDimensions(depth, width);
}

} // namespace

// ---------------------------------------------------------------------------
// Free helpers
// ---------------------------------------------------------------------------

std::vector<std::string> GetAlternativeNames(DOMElement* speedGrade) {
  std::vector<std::string> names;
  // transcode allocates the wide-character tag, which has to be given back through
  // XMLString::release. It is needed only for the lookup.
  XMLCh* tag = xercesc::XMLString::transcode("alternative-name");
  // This finds matching elements at any depth below the speed grade, not only direct children. The
  // node list belongs to the document and is not freed here.
  xercesc::DOMNodeList* found = speedGrade->getElementsByTagName(tag);
  xercesc::XMLString::release(&tag);
  for (XMLSize_t i = 0; i < found->getLength(); ++i)
    names.push_back(GetString(found->item(i)->getTextContent()));
  return names;
}

std::vector<std::string> GetSpeedGradeNames(DOMElement* family) {
  // The result holds each grade's own name followed by its alternatives, in document order and
  // with duplicates kept. A grade "6" with alternatives "6A" and "6B" gives 6, 6A, 6B.
  std::vector<std::string> names;
  for (DOMElement* child : ChildElements(family)) {
    if (TagName(child) != "speed-grade")
      continue;
    names.push_back(GetAttribute(child, "name"));
    const std::vector<std::string> alternatives = GetAlternativeNames(child);
    names.insert(names.end(), alternatives.begin(), alternatives.end());
  }
  return names;
}

void MergeMultSplitterInfo(MultSplitterInfo* destination, const MultSplitterInfo* source) {
  // The destination has priority throughout: the source only fills in what the destination lacks.
  // CopyDSPFrom passes the device's data as destination and the DSP block's as source.
  if (destination->tilingStrategy.empty())
    destination->tilingStrategy = source->tilingStrategy;
  for (const auto& [key, value] : source->tilingParameters)
    destination->tilingParameters.emplace(key, value); // keeps a key the device has
  // Each row starts as a copy of the source row, and the values the destination already gives are
  // then laid over it. A held row of fmax 400 and cost -1 merged with a source row of fmax 350 and
  // cost 1.5 becomes fmax 400 and cost 1.5.
  for (const auto& [name, qor] : source->qorTable) {
    MultQOR merged = qor;
    const auto held = destination->qorTable.find(name);
    if (held != destination->qorTable.end()) {
      // A negative number marks a value that was not given, so zero counts as given and is kept.
      if (held->second.costMultiplier >= 0.0)
        merged.costMultiplier = held->second.costMultiplier;
      if (held->second.fmax >= 0.0)
        merged.fmax = held->second.fmax;
    }
    destination->qorTable[name] = merged;
  }
}

unsigned SignBitsFromText(const std::string& signs) {
  // The first operand uses bits 1 (U) and 2 (S), and the operand after the comma uses bits 4 and
  // 8. "U,S" therefore gives 1 | 8 = 9, and "SU" without a comma gives 3.
  unsigned weight = 1;
  unsigned bits = 0;
  // Letters may come in either case and order. Other characters are skipped, an empty text gives
  // 0, and a second comma leaves the weight at 4.
  for (const char c : signs) {
    if (c == 'U' || c == 'u')
      bits |= weight;
    else if (c == 'S' || c == 's')
      bits |= 2 * weight;
    else if (c == ',')
      weight = 4;
  }
  return bits;
}

// ---------------------------------------------------------------------------
// DSP block definitions
// ---------------------------------------------------------------------------

void DSPBlockDefinition::initializeFromXML(DOMElement* element) {
  // Integer elements by tag, with the field each one sets.
  static const std::map<std::string, int DSPBlockDefinition::*> integerFields = {
      {"accumulators", &DSPBlockDefinition::accumulators},
      {"dsp-blocks-per-block", &DSPBlockDefinition::dspBlocksPerBlock},
      {"multiplier-cost-per-dsp-block", &DSPBlockDefinition::multiplierCostPerDSPBlock},
      {"max-dsp-block-chain-length", &DSPBlockDefinition::maxChainLength},
      {"required-delay", &DSPBlockDefinition::requiredDelay},
  };
  // Adding a plain flag or integer element takes only a row in one of these tables. The loop below
  // writes through the member pointer.
  static const std::map<std::string, bool DSPBlockDefinition::*> flagFields = {
      {"has-mult-add", &DSPBlockDefinition::hasMultAdd},
      {"has-chain-mult-add", &DSPBlockDefinition::hasChainMultAdd},
      {"has-mult-add-round", &DSPBlockDefinition::hasMultAddRound},
      {"has-sp-mult-add", &DSPBlockDefinition::hasSPMultAdd},
      {"has-biased-mult-round", &DSPBlockDefinition::hasBiasedMultRound},
      {"has-direction-port", &DSPBlockDefinition::hasDirectionPort},
      {"write-lpm-for-mult", &DSPBlockDefinition::writeLPMForMult},
  };

  // Only the fields whose elements occur are written. The rest keep their present values, which
  // lets InitializeDSPFromXML lay a block over an included definition. Unknown tags are skipped,
  // and a repeated single-value tag takes the last value.
  for (DOMElement* child : ChildElements(element)) {
    const std::string tag = TagName(child);
    if (const auto integer = integerFields.find(tag); integer != integerFields.end()) {
      this->*(integer->second) = GetIntValue(child);
    } else if (const auto flag = flagFields.find(tag); flag != flagFields.end()) {
      this->*(flag->second) = GetBoolValue(child);
    } else if (tag == "dsp-block-type") {
      m_dspType = GetDSPTypeFromKeyword(TextOf(child));
      // The type is stored before the check, so an unknown keyword leaves DSP_Unknown in place
      // should the handler return.
      DEVICE_RESTRICTION(m_dspType != DSP_Unknown);
    } else if (tag == "hybrid-threshold") {
      hybridThreshold = GetDoubleValue(child);
    } else if (tag == "output-register-threshold") {
      // The text is read as an integer although the field is a double.
      outputRegisterThreshold = static_cast<double>(GetIntValue(child));
    } else if (tag == "precisions") {
      for (DOMElement* de : ChildElements(child)) {
        // A child of another tag is read as a precision mode all the same
        // should the handler return.
        DEVICE_RESTRICTION(GetString(de->getTagName()) == "precision-mode");
        const unsigned a = RequiredUnsignedAttribute(de, "awidth");
        const unsigned b = RequiredUnsignedAttribute(de, "bwidth");
        // The wider operand always goes first, so awidth 18 with bwidth 27 is stored as 27 by 18.
        // The mode takes hybridThreshold as it is at this moment, so a hybrid-threshold element
        // written after the precisions does not reach it.
        PrecisionMode mode(std::max(a, b), std::min(a, b), hybridThreshold,
                           UnsignedAttribute(de, "mult-add", 0),
                           UnsignedAttribute(de, "mult-per-block", 1),
                           UnsignedAttribute(de, "mult-add-per-block", 0),
                           UnsignedAttribute(de, "chain-blocks", 0),
                           UnsignedAttribute(de, "chain-block-size", 0));
        const unsigned flags = UnsignedAttribute(de, "modifier-flags", 0);
        // Without modifier flags, or with 0, the mode keeps the flags its constructor gave it.
        if (flags != 0)
          mode.setFlags(static_cast<int>(flags));
        // Modes are appended, so those taken over from an included definition stay in front of the
        // ones read here.
        precisionModes.push_back(mode);
      }
    } else if (tag == "mult-splitter") {
      // This fills the definition's own splitter data. It reaches a device later, through the
      // merge in CopyDSPFrom.
      DevicePrivate::MultSplitterInfoFromXML(child, &multSplitterInfo);
    }
  }
}

// Returns 0 when the definition was added, -1 for an empty name and -2 for a name already taken. A
// conversion failure leaves as an exception, not as a code.
int DSPBlockDefinitionStore::AddDSPBlockDefinition(const std::string& name, DOMElement* element) {
  if (name.empty())
    return -1;
  // A default definition is stored first to claim the name and is then filled in place. For a name
  // already taken the element is not read at all, so malformed values in it raise no error.
  const auto [stored, added] = dspBlocks.emplace(name, DSPBlockDefinition());
  if (!added)
    return -2; // the definition read first stays
  // A definition that fails partway is not kept: a later description that
  // defines the name properly must not find a half-read one in its place.
  try {
    stored->second.initializeFromXML(element);
  } catch (...) {
    dspBlocks.erase(stored);
    throw;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Device data
// ---------------------------------------------------------------------------

void DevicePrivate::MultSplitterInfoFromXML(DOMElement* element, MultSplitterInfo* info) {
  // The info may already hold values from an earlier element or an included definition, so this
  // method adds to them. An element that names no tiling, or the same one, keeps the parameters
  // gathered so far.
  const std::string tiling = GetAttribute(element, "tiling");
  if (!tiling.empty() && tiling != info->tilingStrategy) {
    info->tilingStrategy = tiling;
    info->tilingParameters.clear(); // parameters of another strategy do not carry over
  }

  for (DOMElement* child : ChildElements(element)) {
    const std::string tag = TagName(child);
    if (tag == "mult-add-qor") {
      // One element can give the same figures to several modes: "A,B" writes a row for A and then
      // one for B. Names are not trimmed, so "A, B" stores the second one with its leading space.
      std::string list = GetAttribute(child, "mode-name");
      const double fmax = DoubleAttribute(child, "fmax", -1.0);
      const double cost = DoubleAttribute(child, "cost-mult", -1.0);
      while (!list.empty()) {
        const std::string::size_type comma = list.find(',');
        const std::string name = comma == std::string::npos ? list : list.substr(0, comma);
        // The list shrinks to what follows the comma and becomes empty after the last name, which
        // ends the loop. A trailing comma therefore adds no extra row.
        list = comma == std::string::npos ? std::string() : list.substr(comma + 1);

        MultQOR qor{fmax, cost};
        const auto held = info->qorTable.find(name);
        if (held != info->qorTable.end()) {
          // Here the newly read value wins and the held one only fills a gap, the reverse of
          // MergeMultSplitterInfo. With fmax 400 and cost 2 held, an element giving only cost-mult
          // 1.5 leaves fmax 400 and cost 1.5.
          if (qor.costMultiplier < 0.0)
            qor.costMultiplier = held->second.costMultiplier;
          if (qor.fmax < 0.0)
            qor.fmax = held->second.fmax;
        }
        info->qorTable[name] = qor;
      }
    } else if (tag == "tiling-parameter") {
      // A parameter without a key is skipped. A repeated key takes the last value, which is kept
      // as text.
      const std::string key = GetAttribute(child, "key");
      if (!key.empty())
        info->tilingParameters[key] = GetAttribute(child, "value");
    }
  }
}

void DevicePrivate::InitalizeTimingsFromXML(DOMElement* speedGrade) {
  // These elements are read as reals, and those of the next table as integers. The loop looks here
  // first, so a tag belongs in only one of the two.
  static const std::map<std::string, double DevicePrivate::*> realFields = {
      {"source-cell-out-delay", &DevicePrivate::m_sourceCellOutDelay},
      {"routing-delay", &DevicePrivate::m_routingDelay},
      {"chain-start-delay", &DevicePrivate::m_chainStartDelay},
      {"chain-end-delay", &DevicePrivate::m_chainEndDelay},
      {"per-cell-delay", &DevicePrivate::m_perCellDelay},
      {"inter-lab-delay", &DevicePrivate::m_interLABDelay},
      {"mid-lab-delay", &DevicePrivate::m_midLABDelay},
      {"dsp-multiblock-fmax", &DevicePrivate::m_dspMultiBlockFMax},
      {"LUT-delay", &DevicePrivate::m_lutDelay},
      {"ripple-gradient", &DevicePrivate::m_rippleGradient},
      {"ripple-offset", &DevicePrivate::m_rippleOffset},
      {"carrychain-gradient", &DevicePrivate::m_carryChainGradient},
      {"unregister-memory-fmax", &DevicePrivate::m_unregisterMemoryFMax},
      {"high-speed-adder-threshold", &DevicePrivate::m_highSpeedAdderThreshold},
  };
  // The five tags ending in "-delay" in this table take whole numbers, unlike the delays in the
  // table above.
  static const std::map<std::string, int DevicePrivate::*> integerFields = {
      {"lab-length", &DevicePrivate::m_labLength},
      {"num-inputs-to-LUT", &DevicePrivate::m_lutInputs},
      {"DSP-in-delay", &DevicePrivate::m_dspInHops},
      {"DSP-out-delay", &DevicePrivate::m_dspOutHops},
      {"mem-in-delay", &DevicePrivate::m_memInHops},
      {"mem-out-delay", &DevicePrivate::m_memOutHops},
      {"logram-delay", &DevicePrivate::m_logramHops},
      {"ripple-carrychain-boundary", &DevicePrivate::m_rippleCarryChainBoundary},
  };

  // The carry-chain offset is computed only after this loop, because its four inputs may come in
  // any order. With ripple gradient 0.05, ripple offset 0.4, carry-chain gradient 0.02 and
  // boundary 10 it is 0.03 * 10 + 0.4 = 0.7, and both lines give 0.9 at width 10.
  for (DOMElement* child : ChildElements(speedGrade)) {
    const std::string tag = TagName(child);
    if (const auto real = realFields.find(tag); real != realFields.end()) {
      this->*(real->second) = GetDoubleValue(child);
    } else if (const auto integer = integerFields.find(tag); integer != integerFields.end()) {
      this->*(integer->second) = GetIntValue(child);
      // The adder models divide by the logic-array length.
      if (integer->second == &DevicePrivate::m_labLength)
        DEVICE_RESTRICTION_MSG(m_labLength > 0, "The logic-array length of a speed grade must be positive.");
    } else if (tag == "ternary-chain-start") {
      // Either of the two ternary elements is enough to mark the ternary adder as supported.
      m_ternaryChainStart = GetDoubleValue(child);
      m_supportsTernaryAdder = true;
    } else if (tag == "ternary-halflab-skip") {
      m_ternaryHalfLABSkip = GetDoubleValue(child);
      m_supportsTernaryAdder = true;
    } else if (tag == "default-device") {
      m_partName = TextOf(child);
    } else if (tag == "output-register-threshold") {
      // The speed grade's threshold wins over the DSP block's in either order: read first, a
      // non-negative value stops CopyDSPFrom from replacing it; read second, it overwrites.
      m_outputRegisterThreshold = static_cast<double>(GetIntValue(child));
    } else if (tag == "routing-coefficient") {
      InitializeRoutingCoefficientFromXML(child);
    } else if (tag == "mult-splitter") {
      MultSplitterInfoFromXML(child, &m_multSplitterInfo);
    } else if (tag == "memory-speeds") {
      // The speeds are only stored by memory name here. SetMemorySpeedsOnMemories hands them to
      // the memory types once the whole family has been read.
      GetMemorySpeedsFromXML(child);
    }
  }

  // The carry-chain line meets the ripple line at the boundary width.
  if (m_rippleCarryChainBoundary >= 1)
    m_carryChainOffset = (m_rippleGradient - m_carryChainGradient) * m_rippleCarryChainBoundary +
                         m_rippleOffset;
}

void DevicePrivate::InitializeRoutingCoefficientFromXML(DOMElement* element) {
  for (DOMElement* child : ChildElements(element)) {
    if (TagName(child) != "routing-precision")
      continue;
    // An entry with a missing or negative coefficient, or a width below 1, is dropped without an
    // error. A coefficient of 0 is kept, and the last entry for a width wins. Text that is not a
    // number still fails.
    const int width = IntAttribute(child, "width", -1);
    const double coefficient = DoubleAttribute(child, "coefficient", -1.0);
    if (width >= 1 && coefficient >= 0.0)
      m_routingCoefficientsByWidth[width] = coefficient;
  }
}

void DevicePrivate::GetMemorySpeedsFromXML(DOMElement* element) {
  for (DOMElement* child : ChildElements(element)) {
    if (TagName(child) != "memory-speed")
      continue;
    // This name is the key that SetMemorySpeedsOnMemories looks up, so it must equal the memory
    // type's name.
    const std::string name = GetAttribute(child, "name");
    // Testing for the attribute first keeps a missing speed out of the map, so the 0.0 passed as
    // default is never stored in its place.
    if (!GetAttribute(child, "simple-dual-port-fmax").empty())
      m_simpleDualPortFMaxByName[name] = DoubleAttribute(child, "simple-dual-port-fmax", 0.0);
    if (!GetAttribute(child, "true-dual-port-fmax").empty())
      m_trueDualPortFMaxByName[name] = DoubleAttribute(child, "true-dual-port-fmax", 0.0);
  }
}

void DevicePrivate::SetMemorySpeedsOnMemories() {
  // A memory type without an entry keeps the speeds it has. The two maps are searched separately
  // because a memory may have only one of the two speeds.
  for (MemoryType& type : m_memoryTypes) {
    if (const auto simple = m_simpleDualPortFMaxByName.find(type.GetName());
        simple != m_simpleDualPortFMaxByName.end())
      type.SetSimpleDualPortFMax(simple->second);
    if (const auto trueDual = m_trueDualPortFMaxByName.find(type.GetName());
        trueDual != m_trueDualPortFMaxByName.end())
      type.SetTrueDualPortFMax(trueDual->second);
  }
}

void DevicePrivate::InitializeMemoriesFromXML(DOMElement* element) {
  // Every "memories" element sets this flag again, while its memory types are added to those
  // already read.
  m_useSyncram = GetBoolAttribute(element, "use-pendric_syncram", false);
  for (DOMElement* child : ChildElements(element)) {
    if (TagName(child) == "memory")
      InitializeMemoryFromXML(child);
  }
}

void DevicePrivate::InitializeMemoryFromXML(DOMElement* element) {
  // The type is built as a local object and joins the device's list only at the end, so a failed
  // conversion never leaves a partly read type in that list.
  const unsigned size = MemorySizeAttribute(element, "size");
  MemoryType type(GetAttribute(element, "name"), size);

  // What the element leaves out falls back to a default: no LUT cost, but all four capabilities
  // below present.
  type.lut4Cost = IntAttribute(element, "lut4-cost", 0);
  type.supportsInitFile = GetBoolAttribute(element, "supports-init-file", true);
  type.supportsOldDataMode = GetBoolAttribute(element, "old-data-mode", true);
  type.writePortDataCanBeRead = GetBoolAttribute(element, "write-port-data-can-be-read", true);
  type.hasOutputRegisters = GetBoolAttribute(element, "has-output-registers", true);
  // The speed grade's value as read so far: a speed grade written after the
  // memories does not reach this memory type.
  if (GetBoolAttribute(element, "unregister-outputs", false))
    type.SetUnregisterOutputsThreshold(m_unregisterMemoryFMax);

  // The last memory type of a class is that class's memory type.
  const int index = static_cast<int>(m_memoryTypes.size());
  // The index is the place this type will take when it is pushed at the end, so nothing may be
  // added to the list in between. With two types already read, it is 2.
  const std::string thresholdGroup = GetAttribute(element, "threshold-group");
  if (util::caseInsensitiveEquals(thresholdGroup, "small")) {
    m_smallMemory = index;
  } else if (util::caseInsensitiveEquals(thresholdGroup, "medium")) {
    m_mediumMemory = index;
  } else {
    // Any other text, an empty one included, is treated as "large" should the handler return.
    DEVICE_RESTRICTION(util::caseInsensitiveEquals(thresholdGroup, "large"));
    m_largeMemory = index;
  }

  type.threshold = IntAttribute(element, "minimum-fill", 0);

  // Every element child opens a group of shapes that may be mixed on the two
  // ports of one block.
  for (DOMElement* child : ChildElements(element)) {
    // The group is opened before the tag is examined, since AddDimensionsFromXML adds to the last
    // group. A child with another tag still opens a group, which stays empty.
    type.AddNewMixGroup();
    const std::string tag = TagName(child);
    if (tag == "dimensions") {
      // A "dimensions" element directly under the memory is alone in its group, whereas all shapes
      // inside one "mixable" element share a group.
      AddDimensionsFromXML(type, child);
    } else if (tag == "mixable") {
      for (DOMElement* de : ChildElements(child)) {
        // A child with another tag is still read as a shape should the handler return.
        DEVICE_RESTRICTION(GetString(de->getTagName()) == "dimensions");
        AddDimensionsFromXML(type, de);
      }
    }
  }

  m_memoryTypes.push_back(type);
}

void DevicePrivate::InitializeLogicFromXML(DOMElement* element) {
  for (DOMElement* child : ChildElements(element)) {
    const std::string tag = TagName(child);
    if (tag == "LUT-type") {
      const std::string lutType = TextOf(child);
      deviceFactory.showInfoMessage("foundLUTtype", {{"LUT_TYPE", lutType}});
      // The two flags are always opposites. Only the exact text "QLM" selects the first, and any
      // other text, including an empty one, selects the second.
      m_logicIsQLM = lutType == "QLM";
      m_logicIsLE = !m_logicIsQLM;
    } else if (tag == "has-hyper-registers") {
      m_hasHyperRegisters = GetBoolValue(child);
    } else if (tag == "requires-WYSIWYG-for-add-with-load") {
      m_requiresWYSIWYGForAddWithLoad = GetBoolValue(child);
    } else if (tag == "requires-synchronous-reset") {
      m_requiresSynchronousReset = GetBoolValue(child);
    } else if (tag == "registers-per-LUT4") {
      m_registersPerLUT4 = GetIntValue(child);
    } else if (tag == "has-share-chain") {
      // Exactly "true", unlike the other flags.
      const std::string shareChain = TextOf(child);
      m_hasShareChain = shareChain == "true";
      deviceFactory.showInfoMessage("foundShareChain", {{"SHARE_CHAIN", shareChain}});
    }
  }
}

void DevicePrivate::InitializeDSPFromXML(DOMElement* element) {
  // Reading goes into a local copy, so overrides written in this family never alter the shared
  // definition in the store.
  DSPBlockDefinition definition;
  const std::string include = GetAttribute(element, "include");
  if (!include.empty()) {
    DEVICE_RESTRICTION(m_definitions != NULL);
    // Without a store, or without the named definition, the block starts
    // from the defaults should the handler return.
    if (m_definitions != nullptr) {
      // The lookup sees only definitions already in the store, so ReadDefinitionsFromXML has to
      // run before a family that includes one.
      const auto found = m_definitions->dspBlocks.find(include);
      const DSPBlockDefinition* includeDSP =
          found != m_definitions->dspBlocks.end() ? &found->second : nullptr;
      DEVICE_RESTRICTION(includeDSP);
      if (includeDSP != nullptr)
        definition = *includeDSP;
    }
  }
  // The element's own children are laid over the included values: scalars replace them and
  // precision modes are added after them.
  definition.initializeFromXML(element);
  // The device is touched only now, after the whole block has been read without a failure.
  CopyDSPFrom(&definition);
}

void DevicePrivate::CopyDSPFrom(const DSPBlockDefinition* definition) {
  // These are plain assignments, so a second DSP block in a family replaces the first one's
  // values. The splitter data and the speed grade's register threshold are the exceptions, as the
  // end of this method shows.
  m_dspType = definition->m_dspType;
  m_accumulators = definition->accumulators;
  m_hasMultAdd = definition->hasMultAdd;
  m_hasChainMultAdd = definition->hasChainMultAdd;
  m_hasMultAddRound = definition->hasMultAddRound;
  m_hasBiasedMultRound = definition->hasBiasedMultRound;
  m_hasDirectionPort = definition->hasDirectionPort;
  m_hasSPMultAdd = definition->hasSPMultAdd;
  m_writeLPMForMult = definition->writeLPMForMult;
  m_hybridThreshold = definition->hybridThreshold;
  m_dspBlocksPerBlock = static_cast<unsigned>(definition->dspBlocksPerBlock);
  m_multiplierCostPerDSPBlock = static_cast<unsigned>(definition->multiplierCostPerDSPBlock);
  m_maxChainLength = static_cast<unsigned>(definition->maxChainLength);
  // This field always takes the block's threshold, whereas m_outputRegisterThreshold below takes
  // it only when it has no value yet.
  m_dspOutputRegisterThreshold = definition->outputRegisterThreshold;
  m_requiredDelay = static_cast<unsigned>(definition->requiredDelay);
  m_precisionModes = definition->precisionModes;
  // The device's data is the destination, so splitter values from a speed grade already read
  // outrank those of the block.
  MergeMultSplitterInfo(&m_multSplitterInfo, &definition->multSplitterInfo);
  // A speed grade that gave its own threshold keeps it.
  if (m_outputRegisterThreshold < 0.0)
    m_outputRegisterThreshold = definition->outputRegisterThreshold;
}

// ---------------------------------------------------------------------------
// Factory data
// ---------------------------------------------------------------------------

void DeviceFactoryPrivate::ReadDefinitionsFromXML(DOMElement* definitions) {
  // Definitions are read in document order and unknown tags are skipped. The store is then shared
  // by the devices this factory reads.
  for (DOMElement* child : ChildElements(definitions)) {
    const std::string tag = TagName(child);
    if (tag == "define-precision") {
      const std::string name = GetAttribute(child, "mode-name");
      PrecisionDefinition precision;
      // Both widths and the product count are required, and a missing one stops the reading. The
      // signs are lenient: without them signBits is 0.
      precision.aWidth = RequiredUnsignedAttribute(child, "awidth");
      precision.bWidth = RequiredUnsignedAttribute(child, "bwidth");
      precision.products = RequiredUnsignedAttribute(child, "products");
      precision.signBits = SignBitsFromText(GetAttribute(child, "signs"));
      m_definitions.precisions[name] = precision; // the one read last wins
    } else if (tag == "define-dsp-block") {
      // The result code is not used, so a block without a name, or with a name already taken, is
      // passed over without a message.
      m_definitions.AddDSPBlockDefinition(GetAttribute(child, "name"), child);
    }
  }
}

Device* DeviceFactoryPrivate::GetDeviceFromXML(DOMElement* familyElement,
                                               const std::string& /*subFamily*/,
                                               const std::string& speedGradeStr, bool cache) {
  // A device for the caller is held here until it is handed out, so that a
  // failed conversion does not leak it.
  const auto destroy = [](Device* unowned) { delete unowned; };
  // Exactly one of two owners covers the device while it is read: this pointer when the caller
  // will own it, or the cache guard below when the factory will.
  std::unique_ptr<Device, decltype(destroy)> callerDevice(nullptr, destroy);
  Device* device = nullptr;
  if (cache) {
    device = CreateDevice();
  } else {
    callerDevice.reset(new Device());
    device = callerDevice.get();
  }
  // A cached device that a failure leaves half-read is taken out of the
  // factory's list and freed: nothing is built from a file that fails.
  struct DropFromCacheUnlessKept {
    // This has to be a reference to the factory's own list, because erasing from a copy would
    // leave a dangling pointer in the real one.
    std::vector<Device*>& devices;
    Device* device;
    ~DropFromCacheUnlessKept() {
      // The pointer is null for an uncached device and for a cached one that was read to the end,
      // and the destructor then does nothing.
      if (device != nullptr) {
        std::erase(devices, device);
        delete device;
      }
    }
  } cachedDevice{m_devices, cache ? device : nullptr};
  DevicePrivate& data = *device->m_private;

  const std::string familyName = GetAttribute(familyElement, "name");
  data.m_rawFamilyText = familyName;
  // The device points at the factory's store and does not copy it. This must be set before the
  // loop below, where a "dsp-block" element may include a definition from it.
  data.m_definitions = &m_definitions;

  std::vector<std::string> speedGrades = GetSpeedGradeNames(familyElement);
  std::string selected = speedGradeStr;
  if (speedGradeStr == "fast" || speedGradeStr == "medium" || speedGradeStr == "slow") {
    // A family without speed grade names has nothing to select: no speed
    // grade matches below and the request is reported as such.
    if (!speedGrades.empty()) {
      // The names are sorted as text, alternatives included, and the first counts as fastest. For
      // 8, 6 and 7 "fast" gives 6, "medium" gives index 3 / 2 = 1, which is 7, and "slow" gives 8.
      // With only two names "medium" and "slow" are the same. As text, "10" sorts before "7".
      std::sort(speedGrades.begin(), speedGrades.end());
      if (speedGradeStr == "fast")
        selected = speedGrades.front();
      else if (speedGradeStr == "slow")
        selected = speedGrades.back();
      else
        selected = speedGrades[speedGrades.size() / 2];
    }
  } else {
    // An explicit request must equal a grade's name or one of its alternatives. Should the handler
    // return, the loop below finds no match and the request is reported there.
    DEVICE_RESTRICTION(std::find(speedGrades.begin(), speedGrades.end(), speedGradeStr) !=
                       speedGrades.end());
  }
  // This may be an alternative name, as it is the one selected and not the "name" of the element
  // that matches it.
  data.m_speedGrade = selected;

  bool found = false;
  // The sections are read in the order they are written. That order matters for memories with
  // unregistered outputs, which take the speed grade's value as it stands when they are read.
  for (DOMElement* child : ChildElements(familyElement)) {
    const std::string tag = TagName(child);
    if (tag == "speed-grade") {
      const std::string name = GetAttribute(child, "name");
      m_messageInterface->info("foundSpeedGrade", {{"SPEED_GRADE", name}});
      bool matches = name == selected;
      // Alternatives are needed here because the selected name can come from either source in
      // GetSpeedGradeNames. With an empty request only the grade's own name is compared.
      if (!matches && !speedGradeStr.empty()) {
        const std::vector<std::string> alternatives = GetAlternativeNames(child);
        matches = std::find(alternatives.begin(), alternatives.end(), selected) != alternatives.end();
      }
      if (!matches)
        continue;
      // The first matching grade wins. A later match gives a warning and its timings are not read.
      if (found) {
        m_messageInterface->warning("IGNORING_SECOND_SPEED_GRADE_DEFINITION",
                                    {{"speedgrade", selected}});
      } else {
        found = true;
        data.InitalizeTimingsFromXML(child);
      }
    } else if (tag == "memories") {
      data.InitializeMemoriesFromXML(child);
      m_messageInterface->info("found Memories");
    } else if (tag == "logic") {
      data.InitializeLogicFromXML(child);
      m_messageInterface->info("found Logic");
    } else if (tag == "dsp-block") {
      data.InitializeDSPFromXML(child);
      m_messageInterface->info("found DSP Block");
    }
  }

  if (!found) {
    // The caller's device is gone before the report; a cached one stays in
    // the factory's list and is handed out with default timings.
    callerDevice.reset();
    m_messageInterface->error("NO_DEFINITION_FOR_SPEED_GRADE_IN_FAMILY",
                              {{"familyname", familyName}, {"speedgrade", selected}});
    // An uncached request must end here, because data refers into the device that was just freed.
    if (!cache)
      return nullptr;
  }

  // This waits until the loop is done, so memory speeds apply whether the speed grade stands
  // before or after the memories.
  data.SetMemorySpeedsOnMemories();
  cachedDevice.device = nullptr; // read whole: it stays
  // A cached device remains the factory's property, while release passes an uncached one to the
  // caller, who then owns it.
  return cache ? device : callerDevice.release();
}

} // namespace device
