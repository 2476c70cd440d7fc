// The Test command: the test screen, until Alt-M or a click on the menu bar.
#pragma once

void Test_Proc();
void ShowComSet_Proc();
