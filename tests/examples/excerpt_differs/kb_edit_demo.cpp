// [excerpt: copy, edit, save, reload]
Definition* Reload(const std::string& root) {
  ObtainZem()->Path(root);
  return FindDefinition(*ObtainZem()->ActivateLocale("ENUSA"), "My Address", TVPP::DEFINITION_STANDARDIZATION);
}
// [end of excerpt]
