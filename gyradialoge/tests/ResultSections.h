// A result ini holding the burn-in, burn-in device, pole-monitoring and device sections
// the result pages read.
#pragma once

#include <string>

namespace gyratest {

// Supplies one ini text whose numbers sit on display limits: 3599.9 s, for instance, must show as
// 59 minutes and not as a full hour. [BurnIn] has to stay first with its line ending, because a
// test inserts a key at offset 10, right after those ten characters. Each Number, NumberData and
// Count has to agree with the entries that follow it.
inline std::string sFourSections() {
  return "[BurnIn]\r\nMinBurnInTimeS=5400\r\nMaxBurnInTimeS=7200\r\nCritIntervalS=90\r\nCritValuePcnt=0.3\r\n"
         "BurnInTimeS=3599.9\r\nBurnInTimeIntervalMs=60000\r\nCritFulFilled=1\r\nBurnInStartTime=40127.635417\r\n"
         "ResultData=100 1 0.2|100 1 0.4|100 1 0.3|100 1 0.2|100 1 0.1\r\n"
         "PowerData=0 10 0|0.001 11 0.5|0.002 12 0.3\r\n"
         "[BurnInOcxData]\r\nNumber=1\r\n"
         "[BurnInOcxData/Device0]\r\nName=Power\r\nNumberResults=1\r\nResultName0=P [W]\r\nNumberData=1\r\n"
         "D0=0.00|40127.635417|1.000000e+01\r\n"
         "[PoleMonitoring]\r\nCount=3\r\nTime=40127.63541667 40127.63542824 40127.63543982\r\nPhi=0 45 90\r\n"
         "PoleVal=100 102 98\r\n"
         "[OCXMeasureDevicesData]\r\nNumber=2\r\n"
         "[OCXMeasureDevicesData/Device0]\r\nName=Lux\r\nNumberResults=1\r\nResultName0=E [lx]\r\nNumberData=2\r\n"
         "D0=45.00|40127.635417|2.512000e+01\r\nD1=90.00|40127.635417|1.5e+00\r\n"
         "[OCXMeasureDevicesData/Device1]\r\nName=Temp\r\nNumberResults=1\r\nResultName0=T [C]\r\nNumberData=1\r\n"
         "D0=0.00|40127.5|2.5e+01\r\n";
}

}  // namespace gyratest
