// The module kit in one include: a decoder module is an input class
// (dmkit::Input) and one DMOD_MODULE line (input_module.h). The other kit
// headers serve modules that need more (their own module class, an Ogg
// stream); dmod.h states the interface the kit implements.
#pragma once

#include "dmod.h"
#include "input_module.h"
#include "module_error.h"
#include "text_fields.h"
