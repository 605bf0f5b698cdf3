#pragma once
// Helpers of the device description reader that are not members of the
// device's or the factory's private classes. Internal to the device library
// (and its tests).

#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace device {

struct MultSplitterInfo;

// The names of a family's "speed-grade" children in document order, each
// followed by its alternative names.
std::vector<std::string> GetSpeedGradeNames(XERCES_CPP_NAMESPACE::DOMElement* family);

// The texts of every "alternative-name" element at any depth below a
// "speed-grade" element, in document order.
std::vector<std::string> GetAlternativeNames(XERCES_CPP_NAMESPACE::DOMElement* speedGrade);

// Combines a DSP block's mult-splitter information into the device's: the
// device keeps its tiling strategy and its tiling parameters, gains the ones it
// lacks, and keeps every QOR value it gives (0.0 or more) over the block's.
void MergeMultSplitterInfo(MultSplitterInfo* destination, const MultSplitterInfo* source);

// The sign bits of a named precision's "signs" text: "U"/"u" sets the unsigned
// bit and "S"/"s" the signed bit of the current operand; "," moves to the
// second operand; other characters are ignored. "U,S" gives 9.
unsigned SignBitsFromText(const std::string& signs);

} // namespace device
