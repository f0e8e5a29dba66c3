// Filled in with the automation layer.
