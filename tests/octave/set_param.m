% Records its three text arguments, joined by '|', as osrl_set_param.
function set_param(block, name, value)
  assignin('base', 'osrl_set_param', [block '|' name '|' value]);
end
