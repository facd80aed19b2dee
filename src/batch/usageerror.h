#pragma once
// A command line that cannot work: a usage, list, template or output error,
// found before anything loads. Batch mode prints it and exits 2.

#include "base/usererror.h"

namespace harvexa {

class UsageError : public UserError
{
public:
    using UserError::UserError;
};

} // namespace harvexa
