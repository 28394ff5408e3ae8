// The settings form of the plane projection. Until the library carries its forms, the
// filter answers "no form".
#pragma once

class TLvkFilterPlaneProj;

namespace qvplugin {
int iShowPlaneProjForm(TLvkFilterPlaneProj& filter);
}
