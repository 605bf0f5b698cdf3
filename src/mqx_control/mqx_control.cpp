// The control block's shared operations.

#include "mqx_control.h"

#include "mqx_common/netlist.h"
#include "mqx_sfunc_common/install.h"
#include "mqx_sfunc_common/params.h"

void setModelLibraryAndHelp(CModel* model, const char* blockPath) {
  char functionName[200];
  const char* name = getStringParamFromPath(blockPath, "FunctionName", functionName, sizeof functionName, false);
  model->SetLibrary(findInstall(name ? name : ""));
  const std::string help = findInstall((model->getModelType() + "_help.html").c_str());
  if (!help.empty()) model->SetHelpPath(help);
}
