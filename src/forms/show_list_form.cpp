#include "forms/show_list_form.h"
