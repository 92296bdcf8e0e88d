// Placeholders for renderers not written yet; each is removed when its renderer lands.
#include <stdexcept>

#include "results/renderers.h"

namespace galvora::results {

std::string RenderEventsPage(std::string_view, RenderConnection&) {
  throw std::logic_error("individual rankings are not available yet");
}
std::string RenderTeamPage(std::string_view, RenderConnection&) {
  throw std::logic_error("team rankings are not available yet");
}
std::string RenderRotationPage(std::string_view, RenderConnection&, int, int, int, int) {
  throw std::logic_error("rotation status is not available yet");
}

}  // namespace galvora::results
