#pragma once

#define IDD_SAMPLE_APP 100
