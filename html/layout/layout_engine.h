#pragma once

namespace orvelle {

// Installs the layout layer's render factory behind the element tree's seam
// and fills the block's class references; the ::before and ::after element
// kinds are installed with it. Called once from start-up code
// (and from test fixtures); StopLayoutEngine restores the plain boxes.
void StartLayoutEngine();
void StopLayoutEngine();

}  // namespace orvelle
