#include "gif/GIFException.h"

namespace qv {

void GIFError(const std::string& Message) { throw GIFException(Message); }

}  // namespace qv
