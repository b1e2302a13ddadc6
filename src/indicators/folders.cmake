# Generated from src/indicators/table.toml by tools/gen; do not edit.
set(KQ_INDS_INDICATOR_FOLDERS
  cmo
  dynamic_cycle_cmo
  demark
  mobility
  reactivity
  redundant_haar
  random_walk_index
)
