/*
 * Gives the tests function pointers to the private table-parameter selectors of the core classes,
 * each taking an int and returning a TabGenParams. The addresses have to be taken inside this
 * struct, since it is the friend the classes admit; once taken, a pointer can be called from
 * anywhere. A letter on each entry groups the selectors, and ofBody searches the same list for one
 * representative of a group. The list is built anew on every call, so there is no shared state and
 * no order of calls to keep.
 */
#pragma once
// The table-parameter selectors of the core classes, reached through the
// friend the classes grant the tests: every member with its body.

#include <string>
#include <vector>

#include "all_cores.h"
#include "nomora/framework/hw_fxp_table_generator.h"

// The selectors are private members; the tests reach them through this
// friend of the core classes.
struct nomora::TableParamsAccess {
  struct Member {
    std::string name;
    // A plain function pointer, so a selector must be a static member taking one int.
    TabGenParams (*select)(int);
    // A grouping key and not a unique one: 'F' marks the Case1Log selectors of DMFloatPow,
    // DMFloatPown and DMFloatPowr.
    char body;
  };
  // Order matters within a letter, because ofBody returns the first match: 'S' yields the selector
  // of DMFloatCosX. A new entry placed above it with the same letter would take over that role.
  static std::vector<Member> members() {
    return {
        {"DMFloatArcCosX::getTableParamsAcos", &DMFloatArcCosX::getTableParamsAcos, 'A'},
        {"DMFloatArcSinX::getTableParams", &DMFloatArcSinX::getTableParams, 'A'},
        {"DMFloatCosX::getTableParams", &DMFloatCosX::getTableParams, 'S'},
        {"DMFloatCotX::getTableParams", &DMFloatCotX::getTableParams, 'T'},
        {"DMFloatSinCosX::getTableParams", &DMFloatSinCosX::getTableParams, 'S'},
        {"DMFloatSinX::getTableParams", &DMFloatSinX::getTableParams, 'S'},
        {"DMFloatTanX::getTableParams", &DMFloatTanX::getTableParams, 'T'},
        {"DMFloatArcTan2::getTableParamsAtanxOx", &DMFloatArcTan2::getTableParamsAtanxOx, 'B'},
        {"DMFloatArcTanX::getTableParamsAtanxOx", &DMFloatArcTanX::getTableParamsAtanxOx, 'B'},
        {"DMFloatDiv::getTableParamsPolyApproxFR", &DMFloatDiv::getTableParamsPolyApproxFR, 'C'},
        {"DMFloatDivExpLn::getTableParamsCase1Ln", &DMFloatDivExpLn::getTableParamsCase1Ln, 'C'},
        {"DMFloatDivExpLn::getTableParamsCase2Ln", &DMFloatDivExpLn::getTableParamsCase2Ln, 'C'},
        {"DMFloatDivExpLn::getTableParamsINVERSE", &DMFloatDivExpLn::getTableParamsINVERSE, 'C'},
        {"DMFloatDivSqrt::getTableParamsINVERSE", &DMFloatDivSqrt::getTableParamsINVERSE, 'C'},
        {"DMFloatExp10::getTableParamsCase2", &DMFloatExp10::getTableParamsCase2, 'C'},
        {"DMFloatExp2::getTableParamsCase2", &DMFloatExp2::getTableParamsCase2, 'C'},
        {"DMFloatExpE::getTableParamsCase2", &DMFloatExpE::getTableParamsCase2, 'C'},
        {"DMFloatLog10::getTableParamsCase2", &DMFloatLog10::getTableParamsCase2, 'C'},
        {"DMFloatLoge1px::getTableParamsCase1", &DMFloatLoge1px::getTableParamsCase1, 'C'},
        {"DMFloatLoge1px::getTableParamsCase2", &DMFloatLoge1px::getTableParamsCase2, 'C'},
        {"DMFloatLoge::getTableParamsCase1", &DMFloatLoge::getTableParamsCase1, 'C'},
        {"DMFloatLoge::getTableParamsCase2", &DMFloatLoge::getTableParamsCase2, 'C'},
        {"DMFloatLog10::getTableParamsCase1", &DMFloatLog10::getTableParamsCase1, 'D'},
        {"DMFloatExpEM1::getTableParamsCase2", &DMFloatExpEM1::getTableParamsCase2, 'E'},
        {"DMFloatPow::getTableParamsCase1Log", &DMFloatPow::getTableParamsCase1Log, 'F'},
        {"DMFloatPown::getTableParamsCase1Log", &DMFloatPown::getTableParamsCase1Log, 'F'},
        {"DMFloatPowr::getTableParamsCase1Log", &DMFloatPowr::getTableParamsCase1Log, 'F'},
        {"DMFloatPow::getTableParamsCase2Log", &DMFloatPow::getTableParamsCase2Log, 'G'},
        {"DMFloatPown::getTableParamsCase2Log", &DMFloatPown::getTableParamsCase2Log, 'G'},
        {"DMFloatPowr::getTableParamsCase2Log", &DMFloatPowr::getTableParamsCase2Log, 'G'},
        {"DMFloatPow::getTableParamsExp", &DMFloatPow::getTableParamsExp, 'H'},
        {"DMFloatPown::getTableParamsExp", &DMFloatPown::getTableParamsExp, 'H'},
        {"DMFloatPowr::getTableParamsExp", &DMFloatPowr::getTableParamsExp, 'H'},
        {"DMFxPDiv::getTableParams", &DMFxPDiv::getTableParams, 'I'},
    };
  }
  // The member of a body (the first listed), for the selector of that body.
  static TabGenParams (*ofBody(char body))(int) {
    // The list is a temporary that ends with the loop, but the returned pointer names a function
    // and stays valid.
    for (const Member& m : members())
      if (m.body == body) return m.select;
    // A letter that is not in the list gives null, so check the result before calling through it.
    return nullptr;
  }
};
