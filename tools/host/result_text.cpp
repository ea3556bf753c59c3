#include "result_text.h"

#include <vitrine.h>

namespace host {

std::string resultName(long result)
{
    const char *meaning = nullptr;
    const char *name = VitrineResultName(result, &meaning);
    return std::to_string(result) + " " + (name ? name : "(unknown)");
}

std::string resultText(long result)
{
    const char *meaning = nullptr;
    VitrineResultName(result, &meaning);
    return resultName(result) + ": " + meaning;
}

} // namespace host
