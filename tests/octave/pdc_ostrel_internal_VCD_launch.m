% Records its five arguments, joined by '|', as osrl_vcd (the count in
% decimal).
function pdc_ostrel_internal_VCD_launch(path, types, count, widths, names)
  assignin('base', 'osrl_vcd', sprintf('%s|%s|%d|%s|%s', path, types, count, widths, names));
end
