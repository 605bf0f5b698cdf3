#pragma once
// The control block's operations that other steps of the control block
// share.

class CModel;

// Gives the model its library (the install lookup of the block's
// "FunctionName") and, when "<model type>_help.html" is installed, that
// help page; without one the help path is left as it is.
void setModelLibraryAndHelp(CModel* model, const char* blockPath);
