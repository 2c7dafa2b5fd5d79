#pragma once
// The member's appearance choice and the brightness it gives: shared by the theme service and the palettes.

enum class ThemeMode { system, light, dark };
enum class Brightness { dark, light };
