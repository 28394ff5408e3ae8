// The settings form of the plane projection over the host's window; "no form" when the
// library is built without forms or the host has no widgets.
#pragma once

class TLvkFilterPlaneProj;

namespace qvplugin {
int iShowPlaneProjForm(TLvkFilterPlaneProj& filter);
}
